#include "platform/data/drivers/postgres/PostgresSql.h"

#include "platform/data/drivers/SqlSelect.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace data::pg {

namespace {

// Index just past a quoted part, comment or dollar-quoted text starting at i; i when none does.
std::size_t SkipQuotedOrDollar(const std::string& s, std::size_t i) {
    if (s[i] == '$' && (i == 0 || !IsWordChar(s[i - 1]))) {
        std::size_t j = i + 1;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
        if (j < s.size() && s[j] == '$') {
            const std::string tag = s.substr(i, j - i + 1);
            const std::size_t e = s.find(tag, j + 1);
            return e == std::string::npos ? s.size() : e + tag.size();
        }
    }
    return SkipQuoted(s, i);
}

constexpr const char* kUserTables =
    "user_tables (table_name) as (select c.relname::varchar(128) collate \"C\" from pg_catalog.pg_class c "
    "where c.relnamespace = (select n.oid from pg_catalog.pg_namespace n where n.nspname = current_schema()) "
    "and c.relkind in ('r', 'p'))";

}  // namespace

std::string RowIdToCtid(const std::string& item) {
    const std::size_t dot = item.rfind('.');
    return (dot == std::string::npos ? std::string() : item.substr(0, dot + 1)) + "ctid";
}

std::string ProvideUserTables(const std::string& sql) {
    return WithCommonTable(sql, "user_tables", kUserTables, SkipQuotedOrDollar);
}

std::string RelationName(const std::string& source) {
    std::string name;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    };
    while (true) {
        skipBlanks();
        const std::size_t start = i;
        if (i < source.size() && source[i] == '"') {
            // A quoted part ends at a quote that is not doubled.
            for (++i;; ++i) {
                if (i >= source.size()) return {};
                if (source[i] != '"') continue;
                if (i + 1 < source.size() && source[i + 1] == '"') {
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
        } else {
            while (i < source.size() && (IsWordChar(source[i]) || source[i] == '$')) ++i;
        }
        if (i == start) return {};
        name += source.substr(start, i - start);
        skipBlanks();
        if (i == source.size() || source[i] != '.') break;
        name += '.';
        ++i;
    }
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "user_tables" ? std::string() : name;
}

TFieldType FieldTypeOf(unsigned typeOid, int typmod, int& size) {
    size = 0;
    switch (typeOid) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid: return ftInteger;
    case kNumericOid: {
        // numeric(p) with no fraction and at most 18 digits fits an integer exactly; any other
        // numeric travels as its decimal text, which no binary floating point holds exactly.
        if (typmod >= 4) {
            const int precision = ((typmod - 4) >> 16) & 0xffff;
            const int scale = (typmod - 4) & 0xffff;
            if (scale == 0 && precision <= 18) return ftInteger;
        }
        return ftBCD;
    }
    case kFloat4Oid:
    case kFloat8Oid: return ftFloat;
    case kBoolOid: return ftBoolean;
    case kDateOid: return ftDate;
    case kTimeOid: return ftTime;
    case kTimestampOid:
    case kTimestampTzOid: return ftDateTime;
    case kByteaOid: return ftBlob;
    case kTextOid: return ftString;  // edited in place like varchar; size 0: unbounded
    case kNameOid: size = 63; return ftString;
    case kVarcharOid:
    case kBpcharOid:
        if (typmod >= 4) size = typmod - 4;
        return ftString;
    default: return ftString;
    }
}

std::string NormalizeDateTime(const std::string& text) {
    int y, mo, d, n = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) return text;
    if (text.size() == 10) return text + " 00:00:00";
    int h, mi, s, m = 0;
    if (text[10] != ' ' || std::sscanf(text.c_str() + 11, "%2d:%2d:%2d%n", &h, &mi, &s, &m) != 3 || m != 8)
        return text;
    // Fractions of a second and the zone offset are not part of the cache's form.
    if (text.size() > 19 && std::string(".+-").find(text[19]) == std::string::npos) return text;
    return text.substr(0, 19);
}


bool IsRowAddress(const std::string& tableOid, const std::string& ctid) {
    auto digits = [](std::string_view s) {
        return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(tableOid) || ctid.size() < 5 || ctid.front() != '(' || ctid.back() != ')') return false;
    const std::string_view inner(ctid.data() + 1, ctid.size() - 2);
    const std::size_t comma = inner.find(',');
    return comma != std::string_view::npos && digits(inner.substr(0, comma)) && digits(inner.substr(comma + 1));
}

}  // namespace data::pg
