#pragma once
// How a query over one table is shown: its order, the conditions its rows must meet and where a
// page starts. The drivers turn a view into clauses of their own dialect; every value the user
// typed is bound as a parameter and every column is named by its quoted name, so that nothing a
// user types is ever run as SQL.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Value.h"
#include "platform/data/drivers/SqlSelect.h"

namespace data {

struct ColumnDesc;

enum class FilterOp { Contains, Equal, Less, LessEqual, Greater, GreaterEqual, IsNull, NotNull };

// One condition on one column (an index into the cursor's columns). A BLOB or long-text column is
// compared by its size in bytes; Contains compares folded text (see FoldForSearch), and a BLOB,
// whose bytes are no text, contains none.
struct ColumnFilter {
    std::size_t column = 0;
    FilterOp op = FilterOp::Contains;
    Value operand;  // none for IsNull and NotNull
};

struct SortKey {
    std::size_t column = 0;
    bool descending = false;
    bool operator==(const SortKey&) const = default;
};

// Where a row stands in an order: the values of its sort keys (a BLOB or long text by its size)
// and its address.
struct RowPosition {
    std::vector<Value> keys;
    std::string rowId;
};

struct RowView {
    // Ascending puts NULLs last and descending first, on every database; the row address
    // follows the keys, so that the order is the same every time. Without keys the rows come in
    // the table's own order.
    std::vector<SortKey> order;
    std::vector<ColumnFilter> filters;
    // Rows that contain `find` (folded, as Contains) in at least one of `findColumns`; a BLOB
    // column, and a column the database cannot search (ViewDialect::SearchesText), are left out.
    std::string find;
    std::vector<std::size_t> findColumns;
    // Rows after this one in `order` (a page that continues another), and rows before this one
    // (what lies between two rows already read); only with a row address.
    std::optional<RowPosition> after;
    std::optional<RowPosition> before;
    // Without keys, rows that start or end at a position are sorted by their address, unless this
    // says that they come in that order as the table is scanned: for a table whose cursor reads it
    // in its addresses' order (Cursor::InAddressOrder), read by a cursor of its own (a query that
    // the database runs in parallel gives its rows in no order).
    bool scanned = false;
    // At most this many rows; 0 for all. A driver may return more.
    std::int64_t limit = 0;

    bool Shaped() const noexcept {
        return !order.empty() || !filters.empty() || !find.empty() || after || before || limit > 0;
    }
};

// The key of a cell as `after` wants it: its size for a BLOB or long text, else the value.
Value SortKeyOf(const Value& cell, bool sizeKey);

// Text as "contains" compares it on this side and in SQLite: ASCII letters in lower case,
// full-width ASCII as half-width, the ideographic space as a space, half-width katakana as
// full-width (a voiced mark joined to its kana), as Unicode's compatibility forms fold them.
std::string FoldForSearch(std::string_view utf8);

// What a driver supplies to put a view into its dialect.
class ViewDialect {
public:
    virtual ~ViewDialect() = default;
    // The placeholder of the n-th bound value (1-based).
    virtual std::string Placeholder(std::size_t n) const = 0;
    // How a statement names column `c`.
    virtual std::string Ref(const ColumnDesc& c) const = 0;
    // The size in bytes of a BLOB or long-text column's value.
    virtual std::string SizeOf(const ColumnDesc& c, const std::string& ref) const = 0;
    // Whether SQL can search the text of column `c` at all; a find leaves out a column it cannot
    // (a BLOB's bytes are never searched, whatever the dialect says).
    virtual bool SearchesText(const ColumnDesc& /*c*/) const { return true; }
    // True when `FoldedText(ref) contains FoldedParam(p)` is written as the driver does it.
    virtual std::string Contains(const ColumnDesc& c, const std::string& ref, const std::string& param) const = 0;
    // The value bound for a Contains operand (already folded where the database cannot fold).
    virtual Value ContainsOperand(const std::string& text) const { return FoldForSearch(text); }
    // The expressions of the row address, in the order that breaks ties, and the values of one
    // address for them; empty when rows have no address.
    virtual std::vector<std::string> AddressExprs() const = 0;
    virtual std::vector<Value> AddressValues(const std::string& rowId) const = 0;
    // A comparison of `expr` (a column, or a size) with the bound `value`, for databases that
    // compare only after a conversion; by default `expr op param`.
    virtual std::string Compare(const std::string& expr, const char* op, const std::string& param,
                                const Value& value) const;
};

// The clauses of a view: conditions (without WHERE) joined by AND, the ORDER BY list (without the
// keywords), and the values bound, in order, to the placeholders they use.
struct ViewClauses {
    std::string where;
    std::string orderBy;
    std::vector<Value> binds;
};

// `firstParam` is the number of the first placeholder (after those the statement already has).
ViewClauses BuildViewClauses(const RowView& view, const std::vector<ColumnDesc>& columns,
                             const ViewDialect& dialect, std::size_t firstParam = 1);

// The query `select <items> from <from.source>` under its own condition and the view's, in the
// view's order, followed by `tail` (a clause that limits the rows, or nothing).
std::string ViewSelect(const std::vector<std::string>& items, const FromParts& from, const ViewClauses& clauses,
                       const std::string& tail = {});

// A value bound as text (numbers written as C writes them); nullopt for NULL.
std::optional<std::string> BoundText(const Value& v);

// True for the column types whose values the view compares by size.
bool ComparedBySize(const ColumnDesc& c);

// True for the columns whose values hold text to search: all but BLOBs.
bool HoldsText(const ColumnDesc& c);

}  // namespace data
