#include "platform/data/FilterText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/data/DataTexts.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "10MB", "1.5 kb", "0": bytes; false for anything else.
bool ReadSize(const std::string& text, std::int64_t& bytes) {
    const std::string t = Upper(Trim(text));
    std::size_t i = 0;
    while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) ++i;
    if (i == 0) return false;
    char* end = nullptr;
    const std::string number = t.substr(0, i);
    const double n = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) return false;
    const std::string unit = Trim(t.substr(i));
    double scale = 1;
    if (unit == "" || unit == "B") scale = 1;
    else if (unit == "K" || unit == "KB") scale = 1024.0;
    else if (unit == "M" || unit == "MB") scale = 1024.0 * 1024;
    else if (unit == "G" || unit == "GB") scale = 1024.0 * 1024 * 1024;
    else return false;
    const double b = std::floor(n * scale);
    if (!(b >= 0 && b < 9.0e18)) return false;
    bytes = static_cast<std::int64_t>(b);
    return true;
}

}  // namespace

ColumnFilter ParseFilter(const TField& field, const std::string& ansiText) {
    ColumnFilter filter;
    filter.column = static_cast<std::size_t>(field.Index());
    // Operators and keywords typed in full-width count as their half-width forms.
    const std::string utf8 = Trim(win32::AnsiToUtf8(ansiText));
    const std::string folded = Trim(FoldForSearch(utf8));
    const std::string word = Upper(folded);
    if (word == "NULL") {
        filter.op = FilterOp::IsNull;
        return filter;
    }
    if (word == "NOT NULL") {
        filter.op = FilterOp::NotNull;
        return filter;
    }
    auto fail = [&](const char* text, const std::string& why = {}) {
        throw EConvertError(texts::Format(text, field.FieldName(), win32::Utf8ToAnsi(utf8), why));
    };

    struct Operator {
        const char* text;
        FilterOp op;
    };
    static const Operator kOperators[] = {{">=", FilterOp::GreaterEqual}, {"<=", FilterOp::LessEqual},
                                          {">", FilterOp::Greater},       {"<", FilterOp::Less},
                                          {"=", FilterOp::Equal}};
    for (const Operator& o : kOperators) {
        if (folded.rfind(o.text, 0) != 0) continue;
        filter.op = o.op;
        // The operand as typed (after the operator's own width), so that a text keeps its forms.
        std::size_t at = 0, seen = 0;
        const std::size_t opChars = std::char_traits<char>::length(o.text);
        while (seen < opChars && at < utf8.size()) {
            const auto b = static_cast<unsigned char>(utf8[at]);
            at += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            ++seen;
        }
        const std::string operand = Trim(utf8.substr(std::min(at, utf8.size())));
        if (field.IsBlob()) {
            std::int64_t bytes = 0;
            if (!ReadSize(FoldForSearch(operand), bytes)) fail(texts::kFilterBadSize);
            filter.operand = bytes;
            return filter;
        }
        // Numbers and dates typed in full-width count as typed in half-width; text stays as typed.
        const bool text = field.DataType() == ftString || field.DataType() == ftUnknown || field.DataType() == ftMemo;
        try {
            filter.operand = field.FromText(win32::Utf8ToAnsi(text ? operand : FoldForSearch(operand)));
        } catch (const Exception& e) {
            fail(texts::kFilterBadValue, e.Message());
        }
        if (IsNullValue(filter.operand)) fail(texts::kFilterBadValue);
        return filter;
    }

    if (field.DataType() == ftBlob) fail(texts::kFilterBlobText);
    std::string contained = utf8;
    if (contained.size() >= 2 && contained.front() == '"' && contained.back() == '"')
        contained = contained.substr(1, contained.size() - 2);
    filter.op = FilterOp::Contains;
    filter.operand = contained;
    return filter;
}

}  // namespace data
