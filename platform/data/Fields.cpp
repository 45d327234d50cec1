// Fields: value access on the current record and the text conversion rules of each type.

#include <QString>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/data/DB.h"
#include "platform/data/DataTexts.h"
#include "platform/data/FileIO.h"
#include "platform/data/drivers/Driver.h"
#include "platform/vcl/DateUtils.h"
#include "platform/win32/CodePage.h"

namespace {

std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Cuts UTF-8 text to `chars` characters.
std::string CutToChars(const std::string& utf8, int chars) {
    if (chars <= 0) return utf8;
    int count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80) {
            if (count == chars) return utf8.substr(0, i);
            ++count;
        }
    }
    return utf8;
}

std::string FloatText(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, end);
}

bool ParseInt(const std::string& text, std::int64_t& out) {
    std::string t = Trimmed(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty()) return false;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
}

bool ParseFloat(const std::string& text, double& out) {
    std::string t = Trimmed(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty()) return false;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size() && std::isfinite(out);
}

// The separators a typed date or time may use: the usual ones and the user's own, so that a
// stamp formatted with the regional settings reads back. The settings are asked only for a
// separator that is not one of the usual ones.
bool IsDateSeparator(char c) {
    return c == '/' || c == '-' || c == '.' || c == TFormatSettings::FromLocale().DateSeparator;
}
bool IsTimeSeparator(char c) {
    return c == ':' || c == TFormatSettings::FromLocale().TimeSeparator;
}

struct DateTimeParts {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

// "HH:MM" or "HH:MM:SS" (with `fraction` also ".ffffff"), the whole of `t`.
bool ParseTimeOfDay(const std::string& t, DateTimeParts& p, std::string* fraction) {
    int m = 0;
    char c1 = 0, c2 = 0;
    p.s = 0;
    const int got =
        std::sscanf(t.c_str(), "%2d%c%2d%n%c%2d%n", &p.h, &c1, &p.mi, &m, &c2, &p.s, &m);
    if (got < 3 || !IsTimeSeparator(c1) || (got >= 4 && (got != 5 || c2 != c1))) return false;
    std::size_t at = static_cast<std::size_t>(m);
    if (fraction != nullptr && got == 5 && at < t.size() && t[at] == '.') {
        std::size_t e = at + 1;
        while (e < t.size() && std::isdigit(static_cast<unsigned char>(t[e]))) ++e;
        *fraction = t.substr(at, e - at);
        at = e;
    }
    return at == t.size() && p.h >= 0 && p.h <= 23 && p.mi >= 0 && p.mi <= 59 && p.s >= 0 &&
           p.s <= 59;
}

// A date ("YYYY/MM/DD" and the other separators), optionally followed by a time after a blank
// or 'T'.
bool ParseDateTime(const std::string& text, DateTimeParts& p) {
    const std::string t = Trimmed(text);
    int n = 0;
    char sep1 = 0, sep2 = 0;
    if (std::sscanf(t.c_str(), "%4d%c%2d%c%2d%n", &p.y, &sep1, &p.mo, &sep2, &p.d, &n) != 5)
        return false;
    if (sep1 != sep2 || !IsDateSeparator(sep1)) return false;
    const std::string rest = t.substr(static_cast<std::size_t>(n));
    if (!rest.empty() && ((rest[0] != ' ' && rest[0] != 'T') ||
                          !ParseTimeOfDay(Trimmed(rest.substr(1)), p, nullptr))) {
        return false;
    }
    if (p.y < 1 || p.mo < 1 || p.mo > 12 || p.d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (p.y % 4 == 0 && p.y % 100 != 0) || p.y % 400 == 0;
    return p.d <= days[p.mo - 1] + (p.mo == 2 && leap ? 1 : 0);
}

std::string DateText(const DateTimeParts& p, char sep) {
    char buf[64];  // room for any int, so the compiler can prove nothing is cut
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", p.y, sep, p.mo, sep, p.d);
    return buf;
}

std::string TimeText(const DateTimeParts& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.h, p.mi, p.s);
    return buf;
}

bool AtMidnight(const DateTimeParts& p) { return p.h == 0 && p.mi == 0 && p.s == 0; }

DateTimeParts DateTimeOrRefuse(const std::string& text) {
    DateTimeParts p;
    if (!ParseDateTime(text, p))
        throw EConvertError(data::texts::Format(data::texts::kNotADateTime, text));
    return p;
}

// Optional sign, digits with at most one decimal point (at least one digit), and an optional
// exponent, as SetAsFloat may write one.
bool IsDecimal(const std::string& t) {
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (std::isdigit(static_cast<unsigned char>(t[i]))) {
            digit = true;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (i == t.size()) return digit;
    std::int64_t exponent = 0;
    return digit && ParseInt(t.substr(i + 1), exponent);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TField::TField(TDataSet* dataSet, int index, std::string fieldName, TFieldType type, int size)
    : dataSet_(dataSet), index_(index), fieldName_(std::move(fieldName)), dataType_(type), size_(size) {}

TField::~TField() = default;

data::Value TField::CurrentValue() const { return dataSet_->CellValue(dataSet_->CurrentRow(), index_); }

void TField::SetCurrentValue(data::Value value) { dataSet_->EditValue(index_) = std::move(value); dataSet_->FieldChanged(); }

void TField::CheckEditing() const { dataSet_->EditValue(index_); }

bool TField::IsNull() const {
    if (dataSet_->CurrentRow() < 0) return true;
    return data::IsNullValue(CurrentValue());
}

std::string TField::AsString() const {
    if (dataSet_->CurrentRow() < 0) return {};
    return TextOf(CurrentValue());
}

void TField::SetAsString(const std::string& text) {
    data::Value value = FromText(text);
    // A number keeps its kind where the text still reads as one: a column of no fixed type that
    // held 7 gets the integer 8, not the text "8"; and a whole number typed into a decimal
    // column is not squeezed through a double, which keeps only 15 or so digits.
    std::int64_t whole = 0;
    double real = 0;
    const bool wasInteger = dataSet_->CurrentRow() >= 0 && std::holds_alternative<std::int64_t>(CurrentValue());
    const bool wasReal = dataSet_->CurrentRow() >= 0 && std::holds_alternative<double>(CurrentValue());
    if (std::holds_alternative<std::string>(value) && dataType_ == ftString) {
        if (wasInteger && ParseInt(text, whole))
            value = whole;
        else if (wasReal && ParseFloat(text, real))
            value = real;
    } else if (std::holds_alternative<double>(value) && !wasReal && ParseInt(text, whole)) {
        value = whole;
    }
    SetCurrentValue(std::move(value));
}

std::int64_t TField::AsInteger() const {
    if (dataSet_->CurrentRow() < 0) return 0;
    const data::Value& v = CurrentValue();
    if (data::IsNullValue(v)) return 0;
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::llround(*d));
    std::int64_t out = 0;
    if (auto s = std::get_if<std::string>(&v); s && ParseInt(*s, out)) return out;
    throw EConvertError(data::texts::Format(data::texts::kValueNotInteger, fieldName_));
}

void TField::SetAsInteger(std::int64_t value) { SetAsString(std::to_string(value)); }

double TField::AsFloat() const {
    if (dataSet_->CurrentRow() < 0) return 0;
    const data::Value& v = CurrentValue();
    if (data::IsNullValue(v)) return 0;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v)) return *d;
    double out = 0;
    if (auto s = std::get_if<std::string>(&v); s && ParseFloat(*s, out)) return out;
    throw EConvertError(data::texts::Format(data::texts::kValueNotFloat, fieldName_));
}

void TField::SetAsFloat(double value) { SetAsString(FloatText(value)); }

void TField::Clear() { SetCurrentValue(data::Value{}); }

std::string TField::TextOf(const data::Value& value) const {
    struct {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return FloatText(d); }
        std::string operator()(const std::string& s) const { return win32::Utf8ToAnsi(s); }
        std::string operator()(const data::DbBlob&) const { return "(BLOB)"; }
        std::string operator()(const data::BlobPtr&) const { return "(BLOB)"; }
    } visitor;
    return std::visit(visitor, value);
}

data::Value TField::FromText(const std::string& text) const {
    if (text.empty()) return {};
    return win32::AnsiToUtf8(text);
}

TStringField::TStringField(TDataSet* dataSet, int index, std::string fieldName, int size)
    : TField(dataSet, index, std::move(fieldName), ftString, size) {}

data::Value TStringField::FromText(const std::string& text) const {
    return CutToChars(win32::AnsiToUtf8(text), Size());
}

TIntegerField::TIntegerField(TDataSet* dataSet, int index, std::string fieldName)
    : TField(dataSet, index, std::move(fieldName), ftInteger, 0) {}

data::Value TIntegerField::FromText(const std::string& text) const {
    if (Trimmed(text).empty()) return {};
    std::int64_t v = 0;
    if (!ParseInt(text, v)) throw EConvertError(data::texts::Format(data::texts::kNotAnInteger, text));
    return v;
}

TFloatField::TFloatField(TDataSet* dataSet, int index, std::string fieldName)
    : TField(dataSet, index, std::move(fieldName), ftFloat, 0) {}

std::string TFloatField::TextOf(const data::Value& value) const {
    if (auto i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return TField::TextOf(value);
}

data::Value TFloatField::FromText(const std::string& text) const {
    if (Trimmed(text).empty()) return {};
    double v = 0;
    if (!ParseFloat(text, v)) throw EConvertError(data::texts::Format(data::texts::kNotAFloat, text));
    return v;
}

TBCDField::TBCDField(TDataSet* dataSet, int index, std::string fieldName)
    : TField(dataSet, index, std::move(fieldName), ftBCD, 0) {}

data::Value TBCDField::FromText(const std::string& text) const {
    std::string t = Trimmed(text);
    if (t.empty()) return {};
    if (!IsDecimal(t)) throw EConvertError(data::texts::Format(data::texts::kNotAFloat, text));
    if (t[0] == '+') t.erase(0, 1);
    return t;  // the digits as typed: the database keeps them exactly
}

TDateTimeField::TDateTimeField(TDataSet* dataSet, int index, std::string fieldName)
    : TDateTimeField(dataSet, index, std::move(fieldName), ftDateTime) {}

TDateTimeField::TDateTimeField(TDataSet* dataSet, int index, std::string fieldName, TFieldType type)
    : TField(dataSet, index, std::move(fieldName), type, 0) {}

std::string TDateTimeField::TextOf(const data::Value& value) const {
    auto s = std::get_if<std::string>(&value);
    DateTimeParts p;
    if (!s || !ParseDateTime(*s, p)) return TField::TextOf(value);
    return AtMidnight(p) ? DateText(p, '/') : DateText(p, '/') + " " + TimeText(p);
}

data::Value TDateTimeField::FromText(const std::string& text) const {
    if (Trimmed(text).empty()) return {};
    const DateTimeParts p = DateTimeOrRefuse(text);
    return DateText(p, '-') + " " + TimeText(p);
}

TDateField::TDateField(TDataSet* dataSet, int index, std::string fieldName)
    : TDateTimeField(dataSet, index, std::move(fieldName), ftDate) {}

data::Value TDateField::FromText(const std::string& text) const {
    if (Trimmed(text).empty()) return {};
    const DateTimeParts p = DateTimeOrRefuse(text);
    return AtMidnight(p) ? DateText(p, '-') : DateText(p, '-') + " " + TimeText(p);
}

TTimeField::TTimeField(TDataSet* dataSet, int index, std::string fieldName)
    : TDateTimeField(dataSet, index, std::move(fieldName), ftTime) {}

// Shown as held: a time must not be read as a date.
std::string TTimeField::TextOf(const data::Value& value) const { return TField::TextOf(value); }

data::Value TTimeField::FromText(const std::string& text) const {
    const std::string t = Trimmed(text);
    if (t.empty()) return {};
    DateTimeParts p;
    std::string fraction;
    if (!ParseTimeOfDay(t, p, &fraction))
        throw EConvertError(data::texts::Format(data::texts::kNotADateTime, text));
    return TimeText(p) + fraction;
}

TBooleanField::TBooleanField(TDataSet* dataSet, int index, std::string fieldName)
    : TField(dataSet, index, std::move(fieldName), ftBoolean, 0) {}

std::string TBooleanField::TextOf(const data::Value& value) const {
    if (auto i = std::get_if<std::int64_t>(&value)) return *i ? "True" : "False";
    return TField::TextOf(value);
}

data::Value TBooleanField::FromText(const std::string& text) const {
    const QString t = QString::fromStdString(Trimmed(text)).toLower();
    if (t.isEmpty()) return {};
    if (t == "true" || t == "1") return std::int64_t{1};
    if (t == "false" || t == "0") return std::int64_t{0};
    throw EConvertError(data::texts::Format(data::texts::kNotABoolean, text));
}

// ---------------------------------------------------------------------------------------------

TBlobField::TBlobField(TDataSet* dataSet, int index, std::string fieldName)
    : TField(dataSet, index, std::move(fieldName), ftBlob, 0) {}

void TBlobField::LoadFromFile(const std::string& fileName, const data::TransferProgress& progress,
                              const std::shared_ptr<data::SharedSpill>& spill) {
    // Checked before the file is read, so that a record in browse mode fails at once.
    CheckEditing();
    SetCurrentValue(data::BlobContent::FromFile(win32::AnsiToUtf8(fileName), progress, spill));
}

void TBlobField::SaveToFile(const std::string& fileName,
                            const data::TransferProgress& progress) const {
    data::ReplacingFile file(win32::AnsiToUtf8(fileName));
    const std::int64_t total = progress ? BlobSize() : 0;
    std::int64_t done = 0;
    ReadContent([&](const char* chunk, std::size_t length) {
        file.Write(chunk, length);
        done += static_cast<std::int64_t>(length);
        if (progress) progress(done, total);
    });
    file.Commit();
}

std::int64_t TBlobField::BlobSize() const {
    if (DataSet()->CurrentRow() < 0) return 0;
    return DataSet()->BlobSize(DataSet()->CurrentRow(), Index());
}

void TBlobField::ReadContent(const std::function<void(const char*, std::size_t)>& sink) const {
    if (DataSet()->CurrentRow() < 0) return;
    const data::Value v = CurrentValue();
    // A loaded content and a reader of the database read alike, chunk by chunk.
    auto copyAll = [&](auto& source) {
        std::string chunk(data::BlobContent::kChunkSize, '\0');
        for (std::int64_t at = 0;;) {
            const std::size_t n = source.Read(at, chunk.data(), chunk.size());
            if (n == 0) break;
            sink(chunk.data(), n);
            at += static_cast<std::int64_t>(n);
        }
    };
    if (auto s = std::get_if<std::string>(&v)) {
        sink(s->data(), s->size());
    } else if (auto b = std::get_if<data::BlobPtr>(&v)) {
        copyAll(**b);
    } else if (auto inDatabase = std::get_if<data::DbBlob>(&v)) {
        // A short text that came whole with its row needs no trip to the database.
        if (inDatabase->Whole())
            sink(inDatabase->head.data(), inDatabase->head.size());
        else
            copyAll(*DataSet()->OpenBlobReader(DataSet()->CurrentRow(), Index()));
    }
}

void TBlobField::WriteContent(const std::function<std::size_t(char*, std::size_t)>& source) {
    CheckEditing();
    data::BlobContent::Builder builder;
    std::string chunk(data::BlobContent::kChunkSize, '\0');
    for (;;) {
        const std::size_t n = source(chunk.data(), chunk.size());
        if (n == 0) break;
        builder.Append(chunk.data(), n);
    }
    SetCurrentValue(builder.Finish());
}

std::string TBlobField::AsString() const {
    std::string all;
    ReadContent([&](const char* chunk, std::size_t n) { all.append(chunk, n); });
    return all;
}

std::string TBlobField::TextOf(const data::Value& value) const {
    return data::IsNullValue(value) ? std::string() : std::string("(BLOB)");
}

data::Value TBlobField::FromText(const std::string& text) const {
    if (text.empty()) return {};
    return data::BlobContent::FromBytes(text);
}

TMemoField::TMemoField(TDataSet* dataSet, int index, std::string fieldName)
    : TBlobField(dataSet, index, std::move(fieldName)) {
    SetDataType(ftMemo);
}

std::string TMemoField::AsString() const { return win32::Utf8ToAnsi(TBlobField::AsString()); }

std::string TMemoField::TextOf(const data::Value& value) const {
    return data::IsNullValue(value) ? std::string() : std::string("(MEMO)");
}

data::Value TMemoField::FromText(const std::string& text) const {
    if (text.empty()) return {};
    std::string utf8 = win32::AnsiToUtf8(text);
    // Text typed into a cell stays text; only what would not fit in memory goes to a content.
    if (utf8.size() <= static_cast<std::size_t>(data::BlobContent::kMemoryThreshold)) return utf8;
    return data::BlobContent::FromBytes(std::move(utf8));
}

// ---------------------------------------------------------------------------------------------

TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count())
        throw EDatabaseError(data::texts::Format(data::texts::kFieldNotFound, std::to_string(index)));
    return fields_[static_cast<std::size_t>(index)].get();
}

TField* TFields::FindField(const std::string& fieldName) const {
    // The exact name wins: a table may hold "Name" and "name" side by side. Without an exact
    // match, a name that differs only in ASCII letter case is taken when it is the only one,
    // byte by byte otherwise, so that the rule holds in every code page.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    TField* caseless = nullptr;
    int caselessCount = 0;
    for (const auto& f : fields_) {
        const std::string& name = f->FieldName();
        if (name == fieldName) return f.get();
        if (name.size() == fieldName.size() &&
            std::equal(name.begin(), name.end(), fieldName.begin(),
                       [&](char a, char b) { return lower(a) == lower(b); })) {
            caseless = f.get();
            ++caselessCount;
        }
    }
    return caselessCount == 1 ? caseless : nullptr;
}

TField* TFields::FieldByName(const std::string& fieldName) const {
    if (TField* f = FindField(fieldName)) return f;
    throw EDatabaseError(data::texts::Format(data::texts::kFieldNotFound, fieldName));
}
