#pragma once
// Splits a simple query into its select list and the rest, so that drivers can find the row
// identifier's place and choose what to fetch. Only the outermost level is looked at.

#include <cstddef>
#include <string>
#include <vector>

namespace data {

struct SelectParts {
    bool ok = false;                 // false when the text is not "select <list> from <rest>"
    std::vector<std::string> items;  // the select list, trimmed
    std::string fromRest;            // everything after the top-level "from"
};

SelectParts SplitSelect(const std::string& sql);

// What follows "from" in a query over one table with an optional condition.
struct FromParts {
    bool ok = false;        // false for joins, several tables, subqueries, grouping, ordering, limits
    std::string source;     // the table, with its alias if it has one
    std::string condition;  // what follows the top-level "where"; empty without one
};

FromParts SplitFrom(const std::string& fromRest);

// "*" or "qualifier.*".
bool IsStarItem(const std::string& item);
// "rowid" or "qualifier.rowid", letter case ignored.
bool IsRowIdItem(const std::string& item);
// A plain (possibly qualified, possibly quoted) column reference without alias or expression.
bool IsPlainColumnItem(const std::string& item);
// Scanning helpers shared by the drivers' statement rewriting.
bool IsWordChar(char c);
// True when the keyword `kw` (lower case) stands at `i` as a whole word, letter case ignored.
bool KeywordAt(const std::string& s, std::size_t i, const char* kw);
// Index just past a quoted text, quoted name or comment that starts at i, or i when none does.
std::size_t SkipQuoted(const std::string& s, std::size_t i);

// When `sql` names `name` (lower case) as a word outside quotes and comments (`skip` finds their
// ends, as SkipQuoted does), puts the common table expression `definition`, which begins with that
// name, in front of the statement, beside the statement's own WITH where it has one. Nothing is
// created in the database, and inside that statement the name means the expression; other
// statements come back unchanged, so a table of the user's of the same name, named in quotes,
// stays reachable.
std::string WithCommonTable(const std::string& sql, const char* name, const std::string& definition,
                            std::size_t (*skip)(const std::string&, std::size_t) = SkipQuoted);

// `s` without the white space at its ends.
std::string Trim(const std::string& s);

// Quotes an identifier with double quotes.
std::string QuoteIdent(const std::string& name);

}  // namespace data
