/*
 * Scans SQL text only at its outermost level and without parsing it. SkipQuoted passes over quoted
 * text, quoted names and comments, and IsWordChar with KeywordAt find whole keywords, so a keyword
 * inside a quote, a comment or a longer name is never taken. SplitSelect cuts "select <items> from
 * <rest>" at top-level commas and the top-level FROM. SplitFrom then accepts the rest only as one
 * source with an optional WHERE. The item tests and QuoteIdent judge or build single select items,
 * and WithCommonTable reuses the same scanning.
 */
#include "platform/data/drivers/SqlSelect.h"

#include <cctype>

namespace data {

// Text of nothing but white space gives an empty string.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Bytes of 0x80 and above count as word characters, so a name written with UTF-8 letters stays one
// word.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80; }

// Only `s` is folded, so `kw` must be lower case; "FROM t" at 0 matches "from", but "fromage" and
// "x_from" do not, because a word character may stand on neither side.
bool KeywordAt(const std::string& s, std::size_t i, const char* kw) {
    std::size_t n = 0;
    while (kw[n]) {
        if (i + n >= s.size() || std::tolower(static_cast<unsigned char>(s[i + n])) != kw[n]) return false;
        ++n;
    }
    if (i > 0 && IsWordChar(s[i - 1])) return false;
    return i + n >= s.size() || !IsWordChar(s[i + n]);
}

std::string WithCommonTable(const std::string& sql, const char* name, const std::string& definition,
                            std::size_t (*skip)(const std::string&, std::size_t)) {
    bool named = false;
    // A quoted text or name also counts as the first word, so a statement that starts with a quote
    // is never taken for a WITH; comments are passed without setting it.
    std::size_t first = std::string::npos;  // where the statement's first word starts
    for (std::size_t i = 0; i < sql.size();) {
        const std::size_t k = skip(sql, i);
        if (k != i) {
            if (first == std::string::npos && (sql[i] == '\'' || sql[i] == '"')) first = i;
            i = k;
            continue;
        }
        if (first == std::string::npos && !std::isspace(static_cast<unsigned char>(sql[i]))) first = i;
        if (KeywordAt(sql, i, name)) {
            named = true;
            break;
        }
        ++i;
    }
    if (!named) return sql;
    // Example: "with a as (x) select * from t" with definition "t as (y)" gives "with t as (y), a
    // as (x) select * from t"; the statement's own "with" (and "recursive") stays, and the spaces
    // after it are replaced.
    if (first != std::string::npos && KeywordAt(sql, first, "with")) {
        std::size_t keep = first + 4, at = keep;
        while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
        if (KeywordAt(sql, at, "recursive")) {
            keep = at + 9;
            at = keep;
            while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at]))) ++at;
        }
        return sql.substr(0, keep) + " " + definition + ", " + sql.substr(at);
    }
    return "with " + definition + " " + sql;
}

// Index just past a quoted part or comment that starts at i, or i when none starts there.
std::size_t SkipQuoted(const std::string& s, std::size_t i) {
    // Needs i < s.size(). At 0 in "'it''s' x" the doubled quote at 3 is passed over and 7 is
    // returned; a ']' is never doubled, and an unclosed quote or block comment runs to the end.
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        for (std::size_t j = i + 1; j < s.size(); ++j)
            if (s[j] == close) {
                if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        return s.size();
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        const std::size_t e = s.find('\n', i);
        return e == std::string::npos ? s.size() : e + 1;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        const std::size_t e = s.find("*/", i + 2);
        return e == std::string::npos ? s.size() : e + 2;
    }
    return i;
}


SelectParts SplitSelect(const std::string& sql) {
    SelectParts parts;
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t k = SkipQuoted(sql, i);
        // Comments and backtick or bracket names before the first word are passed over, but a
        // single or double quote stops the scan, so such text never counts as a select.
        if (k != i && sql[i] != '\'' && sql[i] != '"') { i = k; continue; }
        if (std::isspace(static_cast<unsigned char>(sql[i]))) { ++i; continue; }
        break;
    }
    if (!KeywordAt(sql, i, "select")) return parts;
    i += 6;
    // The depth keeps commas and FROM inside calls and subqueries from ending an item.
    int depth = 0;
    std::size_t itemStart = i;
    while (i < sql.size()) {
        const std::size_t k = SkipQuoted(sql, i);
        if (k != i) { i = k; continue; }
        const char c = sql[i];
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth == 0 && c == ',') {
            parts.items.push_back(Trim(sql.substr(itemStart, i - itemStart)));
            itemStart = i + 1;
        } else if (depth == 0 && KeywordAt(sql, i, "from")) {
            parts.items.push_back(Trim(sql.substr(itemStart, i - itemStart)));
            parts.fromRest = sql.substr(i + 4);
            parts.ok = true;
            break;
        }
        ++i;
    }
    if (!parts.ok) return parts;
    // "select a,,b from t" and "select from t" leave an empty item and fail, and so does a leading
    // DISTINCT or ALL.
    for (const std::string& item : parts.items)
        if (item.empty()) parts.ok = false;
    if (!parts.items.empty() && (KeywordAt(parts.items[0], 0, "distinct") || KeywordAt(parts.items[0], 0, "all")))
        parts.ok = false;
    return parts;
}

FromParts SplitFrom(const std::string& fromRest) {
    FromParts parts;
    std::size_t where = std::string::npos;
    for (std::size_t i = 0; i < fromRest.size();) {
        const std::size_t k = SkipQuoted(fromRest, i);
        if (k != i) {
            i = k;
            continue;
        }
        const char c = fromRest[i];
        // Any parenthesis, comma or semicolon outside quotes fails the split, even one inside the
        // condition, such as "where f(x) = 1".
        if (c == '(' || c == ',' || c == ';') return parts;
        if (i == 0 || !IsWordChar(fromRest[i - 1])) {
            for (const char* kw : {"join", "group", "order", "having", "limit", "union", "intersect", "except",
                                   "window", "offset", "natural", "fetch", "for"})
                if (KeywordAt(fromRest, i, kw)) return parts;
            // Only the first top-level WHERE splits: " t a where x = 1" gives source "t a" and
            // condition "x = 1".
            if (where == std::string::npos && KeywordAt(fromRest, i, "where")) where = i;
        }
        ++i;
    }
    parts.source = Trim(fromRest.substr(0, where));
    if (where != std::string::npos) parts.condition = Trim(fromRest.substr(where + 5));
    parts.ok = !parts.source.empty() && (where == std::string::npos || !parts.condition.empty());
    return parts;
}

bool IsStarItem(const std::string& item) {
    // ".*" alone, of size 2, is no star item; "t.*" is one, "count(*)" is not.
    return item == "*" || (item.size() > 2 && item.compare(item.size() - 2, 2, ".*") == 0);
}

bool IsRowIdItem(const std::string& item) {
    // Only the part after the last dot is compared, so a double-quoted rowid, seven characters
    // with its quotes, is no row identifier item.
    std::string last = item;
    const std::size_t dot = item.rfind('.');
    if (dot != std::string::npos) last = item.substr(dot + 1);
    if (last.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i)
        if (std::tolower(static_cast<unsigned char>(last[i])) != "rowid"[i]) return false;
    return true;
}

bool IsPlainColumnItem(const std::string& item) {
    for (std::size_t i = 0; i < item.size();) {
        const std::size_t k = SkipQuoted(item, i);
        if (k != i) {
            // A single-quoted text is a value, not a name. Quoted names are passed over whatever
            // they hold, and any other character except a word character or a dot, a space
            // included, rejects the item, so aliases and expressions fail.
            if (item[i] == '\'') return false;
            i = k;
            continue;
        }
        if (!IsWordChar(item[i]) && item[i] != '.') return false;
        ++i;
    }
    return !item.empty();
}

std::string QuoteIdent(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        // Example: a"b becomes "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

}  // namespace data
