#include "platform/data/drivers/sqlite/SqliteDriver.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/data/DataTexts.h"
#include "platform/data/NativeFile.h"
#include "platform/data/drivers/ErrorKinds.h"
#include "platform/data/drivers/SqlSelect.h"
#include "platform/data/drivers/sqlite/SqliteCommon.h"
#include "platform/data/drivers/sqlite/SqliteLockHolder.h"
#include "platform/data/drivers/sqlite/SqliteTable.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace sqlite {

bool IsBusy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

void Raise(sqlite3* db, int rc, const std::string& statement, Busy busy) {
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = ext;
    TDatabaseErrorDetail detail;
    detail.nativeCode = "SQLITE " + std::to_string(ext);
    detail.statement = win32::Utf8ToAnsi(statement);
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
        code = kOraUniqueViolated;
        const std::size_t colon = text.find(": ");
        if (colon != std::string::npos) detail.constraintName = win32::Utf8ToAnsi(text.substr(colon + 2));
    } else if (IsBusy(ext) && busy == Busy::Conflict) {
        code = kOraRowLocked;
        if (const char* file = db ? sqlite3_db_filename(db, "main") : nullptr; file && *file)
            detail.holder = LockHolder(file);
    }
    throw EOracleError(code, win32::Utf8ToAnsi(code == kOraRowLocked ? text : SqliteErrorMessage(ext, text)), std::move(detail));
}

Stmt Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    Stmt s(raw);
    if (rc != SQLITE_OK) Raise(db, rc, sql);
    return s;
}

}  // namespace sqlite

namespace {

using sqlite::Busy;
using sqlite::Raise;
using sqlite::SameName;
using sqlite::Stmt;
using sqlite::TableShape;

// How long a statement waits for another program's lock before it gives up. Only the check at the
// start of an edit does not wait: a row that someone is writing cannot be edited now.
constexpr int kBusyTimeoutMs = 5000;
// Virtual machine steps between two looks at whether another thread asked for a stop.
constexpr int kStopCheckSteps = 1000;

struct DbDeleter {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbDeleter>;
struct BlobDeleter {
    void operator()(sqlite3_blob* b) const noexcept { sqlite3_blob_close(b); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobDeleter>;

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

TFieldType TypeOfDecl(const char* declared, int& size) {
    size = 0;
    const std::string d = Upper(declared ? declared : "");
    auto has = [&](const char* s) { return d.find(s) != std::string::npos; };
    int p = -1, scale = -1;
    if (const std::size_t open = d.find('('); open != std::string::npos) {
        std::sscanf(d.c_str() + open, "(%d,%d", &p, &scale);
    }
    if (d.empty()) return ftString;
    if (has("BLOB") || has("RAW") || has("BFILE") || has("BINARY") || has("BYTEA") || has("IMAGE")) return ftBlob;
    if (has("CLOB") || d == "LONG" || has("MEMO")) return ftMemo;
    if (has("BOOL")) return ftBoolean;
    if (has("DATETIME") || has("TIMESTAMP")) return ftDateTime;
    if (has("DATE")) return ftDate;  // written back as a date, as stored
    if (has("TIME")) return ftTime;
    if (has("NUMBER") || has("NUMERIC") || has("DECIMAL")) return (p > 0 && scale <= 0) ? ftInteger : ftFloat;
    if (has("INT")) return ftInteger;
    if (has("REAL") || has("FLOA") || has("DOUB")) return ftFloat;
    if (p > 0) size = p;
    return ftString;
}

bool IsBlobFamily(TFieldType t) { return t == ftBlob || t == ftMemo; }

// The size in bytes of a BLOB or long-text column's value, whatever SQLite holds in it: length()
// of a BLOB reads no content, length() of a text counts characters, so a text (or a number, as
// its text) is measured as the bytes it is read and saved as. A long-text column holds text.
std::string SizeItem(const std::string& ref, TFieldType type) {
    if (type == ftMemo) return "length(CAST(" + ref + " AS BLOB))";
    return "CASE typeof(" + ref + ") WHEN 'blob' THEN length(" + ref + ") ELSE length(CAST(" + ref + " AS BLOB)) END";
}

// What a statement selects for a BLOB or long-text column: its length, which SQLite answers
// without reading the content. A long text of a few characters comes whole instead (as text, so
// that it cannot pass for a length), for the grid to show without asking again for each cell.
std::string BlobItem(const std::string& ref, TFieldType type) {
    const std::string length = SizeItem(ref, type);
    if (type != ftMemo) return length;
    return "CASE WHEN " + length + " <= " + std::to_string(DbBlob::kHeadBytes) + " THEN CAST(" + ref +
           " AS TEXT) ELSE " + length + " END";
}

// What USER_TABLES means in the window's statements: the tables of the main database, less
// SQLite's own.
const std::string kUserTables =
    "USER_TABLES (TABLE_NAME) AS (SELECT name FROM main.sqlite_master WHERE type = 'table' "
    "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\')";

class SqliteConnection;

// Binds `values` to the placeholders ?first, ?first+1, ...
void BindValues(sqlite3_stmt* s, const std::vector<Value>& values, int first = 1) {
    int at = first;
    for (const Value& v : values) {
        const int i = at++;
        if (auto n = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(s, i, *n);
        else if (auto d = std::get_if<double>(&v)) sqlite3_bind_double(s, i, *d);
        else if (auto t = std::get_if<std::string>(&v))
            sqlite3_bind_text64(s, i, t->data(), t->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else sqlite3_bind_null(s, i);
    }
}

// Views in SQLite's dialect: text folded by the program's own function, which the connection
// registers, so that "contains" means here what it means in the grid.
class SqliteDialect final : public ViewDialect {
public:
    explicit SqliteDialect(const TableShape& shape) : shape_(shape) {}
    std::string Placeholder(std::size_t n) const override { return "?" + std::to_string(n); }
    std::string Ref(const ColumnDesc& c) const override {
        if (c.column.empty()) throw EDatabaseError(texts::Format(texts::kColumnNotShapeable, win32::Utf8ToAnsi(c.name)));
        return QuoteIdent(c.column);
    }
    std::string SizeOf(const ColumnDesc& c, const std::string& ref) const override { return SizeItem(ref, c.type); }
    std::string Contains(const ColumnDesc&, const std::string& ref, const std::string& param) const override {
        return "quillan_contains(" + ref + ", " + param + ")";
    }
    std::vector<std::string> AddressExprs() const override { return {shape_.AddressSelect()}; }
    std::vector<Value> AddressValues(const std::string& rowId) const override {
        if (!shape_.ByRowId()) return {rowId};
        return {static_cast<std::int64_t>(std::strtoll(rowId.c_str(), nullptr, 10))};
    }

private:
    TableShape shape_;
};

// quillan_contains(x, folded): 1 when the text of x, folded as FoldForSearch folds it, contains
// `folded` (folded already), else 0; NULL when x is NULL. Text of ASCII alone (the most common) is
// folded byte by byte as it is searched, without a copy; any other is folded whole first.
void ContainsFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string_view text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    const auto* wanted = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::string_view folded(wanted ? wanted : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return sqlite3_result_int(context, FoldForSearch(text).find(folded) != std::string::npos);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    const auto at = std::search(text.begin(), text.end(), folded.begin(), folded.end(),
                                [&](char t, char f) { return lower(t) == f; });
    sqlite3_result_int(context, at != text.end() || folded.empty());
}

// One result column as the cursor reads it.
struct ReadColumn {
    TFieldType type = ftUnknown;
    bool lengthOnly = false;  // the statement selects length(column) instead of the content
};

// Reads a result column's value into `cell`, reusing the buffer of a text it holds. The value
// is looked at through sqlite3_value_*, which, unlike the sqlite3_column_* calls, do not take
// the connection's mutex on each call: a million rows of nine columns took some thirty million
// lock and unlock pairs that way, a fifth of all the work of reading them. The value is read
// as it is stored (a text or BLOB as its bytes, a number as a number), so nothing is converted
// and nothing of the connection is touched.
void ReadInto(Value& cell, sqlite3_value* v, const ReadColumn& c) {
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) {
        cell = {};
        return;
    }
    if (IsBlobFamily(c.type)) {
        if (c.lengthOnly && t == SQLITE_INTEGER) {
            cell = DbBlob{sqlite3_value_int64(v)};
            return;
        }
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        const int bytes = sqlite3_value_bytes(v);
        // Without a length in its place the value itself came: a short text is kept as the head.
        if (c.lengthOnly && p != nullptr)
            cell = DbBlob{bytes, std::string(p, static_cast<std::size_t>(bytes))};
        else
            cell = DbBlob{bytes};
        return;
    }
    switch (t) {
    case SQLITE_INTEGER: cell = static_cast<std::int64_t>(sqlite3_value_int64(v)); return;
    case SQLITE_FLOAT: cell = sqlite3_value_double(v); return;
    default: {
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        const auto bytes = static_cast<std::size_t>(sqlite3_value_bytes(v));
        if (auto* text = std::get_if<std::string>(&cell))
            text->assign(p ? p : "", bytes);
        else
            cell = std::string(p ? p : "", bytes);
    }
    }
}

// Rows of a query over one table with its rowid come in pages, each read by a statement that is
// reset at once: between pages the cursor holds no read transaction, so other programs can
// commit, and the program's own writes need not wait for the cursor. Rows added after the open
// (by anyone) stay out, so the program's own new rows are not handed out twice.
struct Paging {
    Stmt page;                // ?1: after this rowid, ?2: up to this rowid, ?3: at most this many rows
    sqlite3_int64 last = 0;   // the rowid of the last row handed out
    sqlite3_int64 upTo = 0;   // the largest rowid when the cursor opened
    int size = 64;            // rows of the next page: few for the first screen, more later
    bool done = false;
};

class SqliteCursor final : public BufferedCursor {
public:
    // `textRowId`: the row's address is a text (a primary key's values), not a row id.
    SqliteCursor(SqliteConnection* owner, Stmt stmt, std::vector<ColumnDesc> columns, std::vector<ReadColumn> read,
                 int rowIdPos, bool textRowId, std::string table, std::optional<Paging> paging,
                 std::string readOnlyWhy)
        : owner_(owner), stmt_(std::move(stmt)), columns_(std::move(columns)), read_(std::move(read)),
          rowIdPos_(rowIdPos), textRowId_(textRowId), table_(std::move(table)), paging_(std::move(paging)),
          readOnlyWhy_(std::move(readOnlyWhy)) {}
    ~SqliteCursor() override;

    const std::vector<ColumnDesc>& Columns() const override { return columns_; }
    bool HasRowId() const override { return rowIdPos_ >= 0; }
    const std::string& Table() const override { return table_; }
    std::string ReadOnlyReason() const override { return readOnlyWhy_; }
    // Pages follow the row id.
    bool InAddressOrder() const override { return paging_.has_value(); }
    // A paged cursor holds nothing of the database between its pages.
    bool HoldsReadLock() const noexcept { return !paging_ && stmt_ != nullptr; }

    void Detach() noexcept {
        stmt_.reset();
        if (paging_) paging_->page.reset();
        owner_ = nullptr;
    }

private:
    // Drain() reads every remaining row into memory and lets go of the statement, so that the
    // connection's writes neither show in it nor wait for it.
    bool Step(std::string& rowId, std::vector<Value>& values) override {
        if (paging_) return StepPaged(rowId, values);
        if (!stmt_) return false;
        const int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_DONE) {
            stmt_.reset();
            return false;
        }
        if (rc != SQLITE_ROW) Raise(sqlite3_db_handle(stmt_.get()), rc, sqlite3_sql(stmt_.get()));
        Take(stmt_.get(), rowId, values);
        return true;
    }

    bool StepPaged(std::string& rowId, std::vector<Value>& values) {
        while (pageAt_ == pageRows_) {
            if (paging_->done || !paging_->page) return false;
            ReadPage();
        }
        // Copied rather than moved, so that both sides keep their text buffers for the next rows.
        const std::size_t width = read_.size();
        const std::size_t at = pageAt_++;
        rowId = pageIds_[at];
        values.resize(width);
        for (std::size_t c = 0; c < width; ++c) {
            const Value& from = pageValues_[at * width + c];
            if (auto* text = std::get_if<std::string>(&values[c]); text && std::holds_alternative<std::string>(from))
                text->assign(std::get<std::string>(from));
            else
                values[c] = from;
        }
        return true;
    }

    // Reads the next page into the page buffers, whose cells are reused from page to page.
    void ReadPage() {
        sqlite3_stmt* s = paging_->page.get();
        sqlite3_bind_int64(s, 1, paging_->last);
        sqlite3_bind_int64(s, 2, paging_->upTo);
        sqlite3_bind_int(s, 3, paging_->size);
        const std::size_t width = read_.size();
        pageIds_.resize(static_cast<std::size_t>(paging_->size));
        pageValues_.resize(static_cast<std::size_t>(paging_->size) * width);
        std::size_t got = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            paging_->last = Take(s, pageIds_[got], pageValues_.data() + got * width);
            ++got;
        }
        const std::string sql = rc == SQLITE_DONE ? std::string() : sqlite3_sql(s);
        sqlite3_reset(s);
        pageAt_ = 0;
        pageRows_ = got;
        if (rc != SQLITE_DONE) Raise(sqlite3_db_handle(s), rc, sql);
        paging_->done = got < static_cast<std::size_t>(paging_->size);
        paging_->size = std::min(paging_->size * 4, 4096);
    }

    void Take(sqlite3_stmt* s, std::string& rowId, std::vector<Value>& values) const {
        values.resize(read_.size());
        Take(s, rowId, values.data());
    }

    // Returns the row id; 0 where the row is named otherwise.
    sqlite3_int64 Take(sqlite3_stmt* s, std::string& rowId, Value* values) const {
        rowId.clear();
        sqlite3_int64 id = 0;
        const int n = sqlite3_column_count(s);
        for (int i = 0, c = 0; i < n; ++i) {
            if (i == rowIdPos_ && textRowId_) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                rowId.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                continue;
            }
            if (i == rowIdPos_) {
                id = sqlite3_column_int64(s, i);
                char digits[24];
                rowId.assign(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
                continue;
            }
            ReadInto(values[c], sqlite3_column_value(s, i), read_[static_cast<std::size_t>(c)]);
            ++c;
        }
        return id;
    }

    SqliteConnection* owner_;
    Stmt stmt_;
    std::vector<ColumnDesc> columns_;
    std::vector<ReadColumn> read_;
    int rowIdPos_;
    bool textRowId_;
    std::string table_;
    std::optional<Paging> paging_;
    std::string readOnlyWhy_;
    // The page read last, row by row: identifiers, and the cells of each row one after another.
    std::vector<std::string> pageIds_;
    std::vector<Value> pageValues_;
    std::size_t pageAt_ = 0, pageRows_ = 0;
};

class SqliteBlobReader final : public BlobReader {
public:
    SqliteBlobReader(sqlite3* db, BlobHandle blob) : db_(db), blob_(std::move(blob)) {}
    std::int64_t Size() const override { return sqlite3_blob_bytes(blob_.get()); }
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override {
        const std::int64_t size = Size();
        if (offset >= size) return 0;
        const auto n = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(length), size - offset));
        const int rc = sqlite3_blob_read(blob_.get(), buffer, n, static_cast<int>(offset));
        if (rc != SQLITE_OK) Raise(db_, rc);
        return static_cast<std::size_t>(n);
    }

private:
    sqlite3* db_;
    BlobHandle blob_;
};

// A BLOB cell read by plain statements, a window at a time, where a BLOB handle cannot be used:
// in a table without rowid, a virtual table, a table whose generated columns would make the handle
// open another column, or a value stored as a number. SQLite loads the whole value for each
// window, so windows are large.
class SqliteSelectBlobReader final : public BlobReader {
public:
    SqliteSelectBlobReader(sqlite3* db, const TableShape& shape, const std::string& column, const std::string& rowId)
        : db_(db), shape_(shape), rowId_(rowId) {
        const std::string from = " FROM " + QuoteIdent(shape.schema) + "." + QuoteIdent(shape.name) + " WHERE " +
                                 shape.AddressWhere();
        const std::string ref = QuoteIdent(column);
        Stmt size = sqlite::Prepare(db, "SELECT " + SizeItem(ref, ftBlob) + from);
        shape_.BindAddress(size.get(), 1, rowId_);
        const int rc = sqlite3_step(size.get());
        if (rc == SQLITE_DONE) throw EOracleError(0, texts::Format(texts::kRowVanished));
        if (rc != SQLITE_ROW) Raise(db, rc, sqlite3_sql(size.get()));
        size_ = sqlite3_column_int64(size.get(), 0);
        slice_ = sqlite::Prepare(db, "SELECT substr(CAST(" + ref + " AS BLOB), ?, ?)" + from);
    }
    std::int64_t Size() const override { return size_; }
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override {
        if (offset < 0 || offset >= size_) return 0;
        if (offset < windowAt_ || offset >= windowAt_ + static_cast<std::int64_t>(window_.size())) ReadWindow(offset);
        const auto from = static_cast<std::size_t>(offset - windowAt_);
        const std::size_t n = std::min(length, window_.size() - from);
        std::copy_n(window_.data() + from, n, buffer);
        return n;
    }

private:
    static constexpr std::int64_t kWindow = std::int64_t{16} << 20;

    void ReadWindow(std::int64_t offset) {
        sqlite3_stmt* s = slice_.get();
        sqlite3_bind_int64(s, 1, offset + 1);
        sqlite3_bind_int64(s, 2, std::min(kWindow, size_ - offset));
        shape_.BindAddress(s, 3, rowId_);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 0));
            window_.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        }
        const std::string sql = sqlite3_sql(s);
        sqlite3_reset(s);
        if (rc == SQLITE_DONE) throw EOracleError(0, texts::Format(texts::kRowVanished));
        if (rc != SQLITE_ROW) Raise(db_, rc, sql);
        windowAt_ = offset;
        // A value that shrank since its size was read ends here.
        if (window_.empty()) size_ = offset;
    }

    sqlite3* db_;
    TableShape shape_;
    std::string rowId_;
    Stmt slice_;
    std::int64_t size_ = 0;
    std::string window_;
    std::int64_t windowAt_ = -1;
};

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const std::string& path) {
        sqlite3* raw = nullptr;
        // An existing file only: a mistyped path must not leave an empty database behind.
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            const std::string why = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
            if (rc == SQLITE_CANTOPEN)
                throw EOracleError(rc, texts::Format(texts::kSqliteNoFile, win32::Utf8ToAnsi(path)));
            throw EOracleError(rc, texts::Format(texts::kSqliteOpenFailed, win32::Utf8ToAnsi(path), win32::Utf8ToAnsi(why)));
        }
        sqlite3_extended_result_codes(db_.get(), 1);
        sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
        // The database's own rules hold here as in its other programs: foreign keys are checked
        // and cascade, and the tables that virtual tables keep for themselves cannot be written.
        Exec("PRAGMA foreign_keys = ON");
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_create_function_v2(db_.get(), "quillan_contains", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   ContainsFunction, nullptr, nullptr, nullptr);
        // A stop from another thread ends the statement running now. (sqlite3_interrupt would
        // also end the statements of other cursors still open on the connection at their next
        // step, until none of them runs.)
        sqlite3_progress_handler(db_.get(), kStopCheckSteps, &SqliteConnection::Stopping, this);
        // Make sure the file really is a database now rather than at the first query.
        Exec("SELECT count(*) FROM main.sqlite_master");
        // The file itself, however the path names it.
        const std::string file = native::FileIdentity(path);
        identity_ = "sqlite:" + (file.empty() ? path : file);
    }

    ~SqliteConnection() override {
        for (SqliteCursor* c : cursors_) c->Detach();
        if (!sqlite3_get_autocommit(db_.get())) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    void Unregister(SqliteCursor* c) noexcept { std::erase(cursors_, c); }

    std::string Identity() const override { return identity_; }

    using Connection::OpenCursor;
    std::unique_ptr<Cursor> OpenCursor(const std::string& sql, const RowView& view) override {
        SelectParts parts = SplitSelect(sql);
        // The select-list item that asks for the row id; npos when none does.
        std::size_t rowIdItem = std::string::npos;
        for (std::size_t k = 0; parts.ok && k < parts.items.size() && rowIdItem == std::string::npos; ++k)
            if (IsRowIdItem(parts.items[k])) rowIdItem = k;

        // "rowid" asks for the row's address, which the table gives under the name no column of
        // its own takes, or as its primary key's values; a table that has neither gives none.
        std::optional<TableShape> shape;
        std::string readOnlyWhy;
        std::string text = sql;
        if (rowIdItem != std::string::npos) {
            if (const FromParts from = SplitFrom(parts.fromRest); from.ok) shape = SourceShape(from.source);
            if (shape) {
                std::string& item = parts.items[rowIdItem];
                // A table that must not be written still names its rows, for its BLOBs to be read.
                readOnlyWhy = shape->readOnlyWhy;
                if (shape->Addressable()) {
                    item = shape->AddressSelect(item.substr(0, item.size() - 5));
                } else {
                    parts.items.erase(parts.items.begin() + static_cast<std::ptrdiff_t>(rowIdItem));
                    rowIdItem = std::string::npos;
                }
                text = SelectText(parts.items, parts.fromRest);
            }
        }
        // The list of tables the window reads stands in the statement that names it, never in the
        // database, where it would hide a table of the user's called USER_TABLES.
        if (rowIdItem == std::string::npos) text = WithCommonTable(text, "user_tables", kUserTables);
        Stmt probe = Prepare(text);
        sqlite3_stmt* s = probe.get();
        const int n = sqlite3_column_count(s);

        // Which result column each select-list item yields.
        std::vector<int> itemFirst, itemWidth;
        bool widthsKnown = parts.ok;
        if (parts.ok) {
            int stars = 0, plain = 0;
            for (const auto& item : parts.items) (IsStarItem(item) ? stars : plain)++;
            const int starWidth = stars == 1 ? n - plain : -1;
            int at = 0;
            for (const auto& item : parts.items) {
                const int w = IsStarItem(item) ? starWidth : 1;
                if (w < 0) widthsKnown = false;
                itemFirst.push_back(at);
                itemWidth.push_back(w);
                at += std::max(w, 0);
            }
            if (widthsKnown && at != n) widthsKnown = false;
        }
        int rowIdPos = -1;
        if (rowIdItem != std::string::npos &&
            (widthsKnown ||
             std::none_of(parts.items.begin(), parts.items.begin() + static_cast<std::ptrdiff_t>(rowIdItem), IsStarItem)))
            rowIdPos = itemFirst[rowIdItem];
        if (rowIdPos >= 0 && !shape) {
            // A statement over several tables: the row id of the table the column comes from,
            // unless a column of that table is called rowid.
            const char* t = sqlite3_column_table_name(s, rowIdPos);
            const char* db = sqlite3_column_database_name(s, rowIdPos);
            if (t) shape = sqlite::ReadTableShape(db_.get(), db ? db : "main", t);
            if (!shape || !shape->ByRowId() || shape->rowIdName != "rowid") {
                rowIdPos = -1;
                shape.reset();
            }
        }
        const std::string table = rowIdPos >= 0 ? shape->name : std::string();

        std::vector<ColumnDesc> columns;
        std::vector<ReadColumn> read;
        std::vector<int> columnOfPos(static_cast<std::size_t>(n), -1);
        for (int i = 0; i < n; ++i) {
            if (i == rowIdPos) continue;
            ColumnDesc c;
            c.name = sqlite3_column_name(s, i);
            c.type = TypeOfDecl(sqlite3_column_decltype(s, i), c.size);
            if (const char* t = sqlite3_column_table_name(s, i)) c.table = t;
            if (const char* o = sqlite3_column_origin_name(s, i)) c.column = o;
            if (!c.column.empty() && rowIdPos >= 0 && SameName(c.table, table)) c.notNull = shape->Required(c.column);
            columnOfPos[static_cast<std::size_t>(i)] = static_cast<int>(columns.size());
            columns.push_back(std::move(c));
            read.push_back({columns.back().type, false});
        }

        // BLOB contents stay in the database: select their length instead, which SQLite answers
        // without reading the content.
        Stmt run;
        std::vector<std::string> runItems = parts.items;
        if (widthsKnown) {
            std::vector<std::string> items;
            bool any = false;
            for (std::size_t k = 0; k < parts.items.size(); ++k) {
                const std::string& item = parts.items[k];
                if (!IsStarItem(item)) {
                    const int c = columnOfPos[static_cast<std::size_t>(itemFirst[k])];
                    if (c >= 0 && IsBlobFamily(columns[static_cast<std::size_t>(c)].type) && IsPlainColumnItem(item)) {
                        items.push_back(BlobItem(item, columns[static_cast<std::size_t>(c)].type));
                        any = true;
                    } else {
                        items.push_back(item);
                    }
                    continue;
                }
                const std::string qualifier = item.size() > 1 ? item.substr(0, item.size() - 1) : std::string();
                for (int j = 0; j < itemWidth[k]; ++j) {
                    const int pos = itemFirst[k] + j;
                    const int c = columnOfPos[static_cast<std::size_t>(pos)];
                    const char* origin = sqlite3_column_origin_name(s, pos);
                    if (c < 0 || !origin) {
                        items.clear();
                        break;
                    }
                    const std::string ref = qualifier + QuoteIdent(origin);
                    const TFieldType type = columns[static_cast<std::size_t>(c)].type;
                    const bool blob = IsBlobFamily(type);
                    items.push_back(blob ? BlobItem(ref, type) : ref);
                    any = any || blob;
                }
                if (items.empty()) break;
            }
            if (any && items.size() >= parts.items.size()) {
                const std::string rewritten = SelectText(items, parts.fromRest);
                sqlite3_stmt* raw = nullptr;
                if (sqlite3_prepare_v2(db_.get(), rewritten.c_str(), -1, &raw, nullptr) == SQLITE_OK) {
                    Stmt candidate(raw);
                    if (sqlite3_column_count(raw) == n) {
                        run = std::move(candidate);
                        runItems = items;
                        for (auto& r : read) r.lengthOnly = IsBlobFamily(r.type);
                    }
                }
            }
        }
        if (!run) run = std::move(probe);
        std::optional<Paging> paging;
        if (view.Shaped()) {
            // Sorted or filtered: one statement; the first page with a limit, the rest after it.
            const FromParts from = SplitFrom(parts.fromRest);
            if (rowIdPos < 0 || !from.ok) throw EDatabaseError(texts::Format(texts::kViewNeedsOneTable));
            const ViewClauses clauses = BuildViewClauses(view, columns, SqliteDialect(*shape));
            const std::string shaped =
                ViewSelect(runItems, from, clauses, view.limit > 0 ? "limit " + std::to_string(view.limit) : "");
            run = Prepare(shaped);
            BindValues(run.get(), clauses.binds);
        } else if (rowIdPos >= 0 && shape->ByRowId()) {
            paging = Pages(parts, runItems, parts.items[static_cast<std::size_t>(rowIdItem)], n);
        }
        if (paging) run.reset();  // the pages read the rows; nothing stays open
        const bool textRowId = rowIdPos >= 0 && !shape->ByRowId();
        auto cursor = std::make_unique<SqliteCursor>(this, std::move(run), std::move(columns), std::move(read),
                                                     rowIdPos, textRowId, table, std::move(paging),
                                                     std::move(readOnlyWhy));
        cursors_.push_back(cursor.get());
        if (rowIdPos >= 0) shapes_[table] = std::move(*shape);
        return cursor;
    }

    void Interrupt() noexcept override { stop_.store(true); }
    void ClearInterrupt() noexcept override { stop_.store(false); }

    std::unique_ptr<ViewDialect> DialectFor(const std::string& source) override {
        const std::optional<TableShape> shape = SourceShape(source);
        if (!shape || !shape->Addressable()) throw EDatabaseError(texts::Format(texts::kViewNeedsOneTable));
        return std::make_unique<SqliteDialect>(*shape);
    }

    std::int64_t QueryCount(const std::string& sql, const std::vector<Value>& binds) override {
        Stmt s = Prepare(sql);
        BindValues(s.get(), binds);
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_ROW) Raise(db_.get(), rc, sql);
        return sqlite3_column_int64(s.get(), 0);
    }

    static std::string SelectText(const std::vector<std::string>& items, const std::string& fromRest) {
        std::string text = "select ";
        for (std::size_t k = 0; k < items.size(); ++k) text += (k ? ", " : "") + items[k];
        return text + " from" + fromRest;
    }

    // The shape of the table a FROM clause names: [schema.]table, optionally with an alias.
    std::optional<TableShape> SourceShape(const std::string& source) const {
        std::vector<std::string> names;
        std::size_t i = 0;
        while (i < source.size()) {
            while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
            std::string name;
            if (i < source.size() && (source[i] == '"' || source[i] == '`' || source[i] == '[')) {
                const char close = source[i] == '[' ? ']' : source[i];
                for (++i; i < source.size(); ++i) {
                    if (source[i] == close) {
                        if (close != ']' && i + 1 < source.size() && source[i + 1] == close) {
                            name += close;
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    name += source[i];
                }
            } else {
                while (i < source.size() && IsWordChar(source[i])) name += source[i++];
            }
            if (name.empty()) return std::nullopt;
            names.push_back(name);
            while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
            if (i >= source.size() || source[i] != '.' || names.size() == 2) break;
            ++i;
        }
        if (names.empty()) return std::nullopt;
        return names.size() == 2 ? sqlite::ReadTableShape(db_.get(), names[0], names[1])
                                 : sqlite::ReadTableShape(db_.get(), {}, names[0]);
    }

    // The paged form of a query over one table, when it has one: the same select list, in
    // rowid order, from rowid to rowid.
    std::optional<Paging> Pages(const SelectParts& parts, const std::vector<std::string>& items,
                                const std::string& rowIdRef, int columns) {
        const FromParts from = SplitFrom(parts.fromRest);
        if (!from.ok) return std::nullopt;
        std::string sql = "select ";
        for (std::size_t k = 0; k < items.size(); ++k) sql += (k ? ", " : "") + items[k];
        sql += " from " + from.source + " where ";
        if (!from.condition.empty()) sql += "(" + from.condition + ") and ";
        sql += rowIdRef + " > ?1 and " + rowIdRef + " <= ?2 order by " + rowIdRef + " limit ?3";
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_.get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return std::nullopt;
        }
        Paging paging;
        paging.page.reset(raw);
        if (sqlite3_column_count(raw) != columns) return std::nullopt;
        const std::string last = "select max(" + rowIdRef + ") from " + from.source;
        Stmt top = Prepare(last);
        const int rc = sqlite3_step(top.get());
        if (rc != SQLITE_ROW) Raise(db_.get(), rc, last);
        if (sqlite3_column_type(top.get(), 0) == SQLITE_NULL) {
            paging.done = true;  // no rows at all
        } else {
            paging.upTo = sqlite3_column_int64(top.get(), 0);
            paging.last = std::numeric_limits<sqlite3_int64>::min();
        }
        return paging;
    }

    void LockRow(const std::string& /*table*/, const std::string& /*rowId*/) override {
        // SQLite has no row locks, and holding the database's write lock while a person types
        // would stop every other writer. So an edit only checks that nobody is writing right now;
        // the apply, under the write lock, verifies that the row still holds what was read.
        if (InTransaction()) return;
        sqlite3_busy_timeout(db_.get(), 0);
        const int rc = sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
        if (rc != SQLITE_OK) Raise(db_.get(), rc, "BEGIN IMMEDIATE", Busy::Conflict);
        Exec("ROLLBACK");
    }

    bool ReadRow(const std::string& table, const std::string& rowId, const std::vector<ColumnDesc>& columns,
                 std::vector<Value>& values) override {
        const TableShape& shape = ShapeOf(table);
        std::string sql = "SELECT 1";
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].column.empty() || !SameName(columns[i].table, table)) continue;
            const std::string ref = QuoteIdent(columns[i].column);
            sql += ", " + (IsBlobFamily(columns[i].type) ? BlobItem(ref, columns[i].type) : ref);
            which.push_back(i);
        }
        sql += " FROM " + Qualified(shape) + " WHERE " + shape.AddressWhere();
        Statement s(Cached(sql));
        shape.BindAddress(s.get(), 1, rowId);
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) Raise(db_.get(), rc, sql);
        values.resize(columns.size());
        for (std::size_t k = 0; k < which.size(); ++k) {
            const ColumnDesc& c = columns[which[k]];
            ReadInto(values[which[k]], sqlite3_column_value(s.get(), static_cast<int>(k) + 1), ReadColumn{c.type, true});
        }
        return true;
    }

    std::unique_ptr<BlobReader> OpenBlob(const std::string& table, const std::string& column,
                                         const std::string& rowId) override {
        const TableShape& shape = ShapeOf(table);
        if (shape.blobReadable) {
            sqlite3_blob* raw = nullptr;
            char* stop = nullptr;
            const sqlite3_int64 id = std::strtoll(rowId.c_str(), &stop, 10);
            const int rc = sqlite3_blob_open(db_.get(), shape.schema.c_str(), shape.name.c_str(), column.c_str(), id, 0, &raw);
            BlobHandle blob(raw);
            if (rc == SQLITE_OK) return std::make_unique<SqliteBlobReader>(db_.get(), std::move(blob));
            // A number in the column, or the row is gone: the statements below read the one and
            // say the other.
        }
        return std::make_unique<SqliteSelectBlobReader>(db_.get(), shape, column, rowId);
    }

    std::string InsertRow(const std::string& table, const ColumnValues& values) override {
        BeforeWrite();
        const TableShape& shape = WritableShapeOf(table);
        std::string sql = "INSERT INTO " + Qualified(shape);
        if (values.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (std::size_t i = 0; i < values.size(); ++i) {
                names += (i ? ", " : "") + QuoteIdent(values[i].first);
                marks += i ? ", ?" : "?";
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        return WriteRow(shape, sql, values, nullptr);
    }

    std::string UpdateRow(const std::string& table, const std::string& rowId, const ColumnValues& values) override {
        BeforeWrite();
        if (values.empty()) return rowId;
        const TableShape& shape = WritableShapeOf(table);
        std::string sql = "UPDATE " + Qualified(shape) + " SET ";
        for (std::size_t i = 0; i < values.size(); ++i) sql += (i ? ", " : "") + QuoteIdent(values[i].first) + " = ?";
        sql += " WHERE " + shape.AddressWhere();
        return WriteRow(shape, sql, values, &rowId);
    }

    void DeleteRow(const std::string& table, const std::string& rowId) override {
        BeforeWrite();
        const TableShape& shape = WritableShapeOf(table);
        Statement s(Cached("DELETE FROM " + Qualified(shape) + " WHERE " + shape.AddressWhere()));
        shape.BindAddress(s.get(), 1, rowId);
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_DONE) Raise(db_.get(), rc, sqlite3_sql(s.get()));
        RequireOneRowChanged(sqlite3_changes(db_.get()), win32::Utf8ToAnsi(table), true);
    }

    bool InTransaction() const override { return !sqlite3_get_autocommit(db_.get()); }

    void Commit() override {
        if (!InTransaction()) return;
        const int rc = sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
        // Readers of other programs can keep a commit from finishing; it waited for them.
        if (rc != SQLITE_OK) Raise(db_.get(), rc, "COMMIT", Busy::Conflict);
    }

    void Rollback() override {
        BeforeWrite();
        if (InTransaction()) Exec("ROLLBACK");
    }

protected:
    void BeginApply() override {
        BeforeWrite();
        beganTransaction_ = false;
        if (!InTransaction()) {
            // The write lock, waiting a little for another writer to finish.
            const int rc = sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) Raise(db_.get(), rc, "BEGIN IMMEDIATE", Busy::Conflict);
            beganTransaction_ = true;
        }
        Exec("SAVEPOINT quillan_apply");
    }

    void EndApply(bool keep) override {
        if (!InTransaction()) return;  // committed in between
        if (keep) {
            Exec("RELEASE quillan_apply");
            return;
        }
        Exec("ROLLBACK TO quillan_apply");
        Exec("RELEASE quillan_apply");
        if (beganTransaction_) Exec("ROLLBACK");
    }

private:
    static int Stopping(void* self) { return static_cast<SqliteConnection*>(self)->stop_.load() ? 1 : 0; }

    void BeforeWrite() {
        // A pending read on this connection would see our writes half-done (and a rollback
        // would abort it): open cursors take their remaining rows into memory first.
        for (SqliteCursor* c : cursors_)
            if (c->HoldsReadLock()) c->Drain();
    }

    Stmt Prepare(const std::string& sql) { return sqlite::Prepare(db_.get(), sql); }

    void Exec(const char* sql) {
        const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Raise(db_.get(), rc, sql);
    }

    // The shape of a table read when a statement over it was opened, or now for one never opened.
    const TableShape& ShapeOf(const std::string& table) {
        auto it = shapes_.find(table);
        if (it != shapes_.end()) return it->second;
        std::optional<TableShape> shape = sqlite::ReadTableShape(db_.get(), {}, table);
        if (!shape || !shape->Addressable())
            throw EOracleError(0, shape ? shape->readOnlyWhy : texts::Format(texts::kRowVanished));
        return shapes_.emplace(table, std::move(*shape)).first->second;
    }
    // The shape of a table about to be written; one that must not be written says why.
    const TableShape& WritableShapeOf(const std::string& table) {
        const TableShape& shape = ShapeOf(table);
        if (!shape.readOnlyWhy.empty()) throw EOracleError(0, shape.readOnlyWhy);
        return shape;
    }
    static std::string Qualified(const TableShape& shape) {
        return QuoteIdent(shape.schema) + "." + QuoteIdent(shape.name);
    }

    // A statement that the apply runs once per row, prepared once per connection.
    sqlite3_stmt* Cached(const std::string& sql) {
        Stmt& s = statements_[sql];
        if (!s) {
            sqlite3_stmt* raw = nullptr;
            const int rc = sqlite3_prepare_v3(db_.get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(raw);
                statements_.erase(sql);
                Raise(db_.get(), rc, sql);
            }
            s.reset(raw);
        }
        return s.get();
    }

    // A cached statement in use: reset and unbound again when done, so that it holds no lock.
    class Statement {
    public:
        explicit Statement(sqlite3_stmt* s) : s_(s) {}
        ~Statement() {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        sqlite3_stmt* get() const noexcept { return s_; }

    private:
        sqlite3_stmt* s_;
    };

    // Runs an INSERT or UPDATE of one row (`whereRowId`: the row an UPDATE names) and returns the
    // row's address afterwards, which an UPDATE of the key or of an INTEGER PRIMARY KEY changes.
    // Large BLOB contents go in as placeholders of their size, then chunk by chunk, where the
    // table lets nothing see the placeholder; elsewhere, and long text always (so that it stays
    // text), the value is bound whole.
    std::string WriteRow(const TableShape& shape, std::string sql, const ColumnValues& values,
                         const std::string* whereRowId) {
        // RETURNING names the row as it is now, where its address may have changed: a new row of a
        // table named by its key, or a write to the key or the row id. Only there: SQLite runs
        // RETURNING as a trigger and reads the whole old row for it, a large BLOB included.
        // Virtual tables know no RETURNING.
        const bool returning =
            !shape.virtualTable &&
            (whereRowId ? std::any_of(values.begin(), values.end(), [&](const auto& v) { return shape.MovesRow(v.first); })
                        : !shape.ByRowId());
        if (returning) sql += " RETURNING " + shape.AddressSelect();
        std::vector<std::string> whole;  // values bound without a copy; outlive the statement's use
        whole.reserve(values.size());
        std::vector<std::pair<std::string, const BlobContent*>> streamed;
        Statement statement(Cached(sql));
        sqlite3_stmt* s = statement.get();
        int at = 1;
        std::int64_t boundBytes = 0;
        for (const auto& [name, v] : values) {
            const int i = at++;
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(s, i);
            else if (auto n = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(s, i, *n);
            else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(s, i, *d);
            else if (auto t = std::get_if<std::string>(&v))
                rc = sqlite3_bind_text64(s, i, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
            else if (auto b = std::get_if<BlobPtr>(&v)) {
                const bool text = TypeOfColumn(shape, name) == ftMemo;
                if (!text && (*b)->Size() > BlobContent::kMemoryThreshold && shape.Streams(name)) {
                    rc = sqlite3_bind_zeroblob64(s, i, static_cast<sqlite3_uint64>((*b)->Size()));
                    streamed.emplace_back(name, b->get());
                } else {
                    const std::string& bytes = whole.emplace_back((*b)->ReadAll());
                    boundBytes += static_cast<std::int64_t>(bytes.size());
                    rc = text ? sqlite3_bind_text64(s, i, bytes.data(), bytes.size(), SQLITE_STATIC, SQLITE_UTF8)
                              : sqlite3_bind_blob64(s, i, bytes.data(), bytes.size(), SQLITE_STATIC);
                }
            } else {
                throw EOracleError(0, "internal: unchanged BLOB written");
            }
            if (rc != SQLITE_OK) Raise(db_.get(), rc, sql);
        }
        if (whereRowId) shape.BindAddress(s, at, *whereRowId);
        std::int64_t changed = 0;
        std::string rowId;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            ++changed;
            const auto* address = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            rowId.assign(address ? address : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        }
        if (rc != SQLITE_DONE) Raise(db_.get(), rc, sql);
        if (!returning) {
            changed = sqlite3_changes(db_.get());
            rowId = whereRowId ? *whereRowId : std::to_string(sqlite3_last_insert_rowid(db_.get()));
        }
        RequireOneRowChanged(changed, win32::Utf8ToAnsi(shape.name), true);
        if (boundBytes) ReportWritten(boundBytes);
        // The placeholders are in place; the large contents follow in chunks.
        std::string chunk;
        for (const auto& [name, blob] : streamed) {
            sqlite3_blob* raw = nullptr;
            int brc = sqlite3_blob_open(db_.get(), shape.schema.c_str(), shape.name.c_str(), name.c_str(),
                                        std::stoll(rowId), 1, &raw);
            BlobHandle handle(raw);
            if (brc != SQLITE_OK) Raise(db_.get(), brc);
            chunk.resize(BlobContent::kChunkSize);
            for (std::int64_t off = 0; off < blob->Size();) {
                const std::size_t n = blob->Read(off, chunk.data(), chunk.size());
                brc = sqlite3_blob_write(handle.get(), chunk.data(), static_cast<int>(n), static_cast<int>(off));
                if (brc != SQLITE_OK) Raise(db_.get(), brc);
                off += static_cast<std::int64_t>(n);
                ReportWritten(static_cast<std::int64_t>(n));
            }
        }
        return rowId;
    }

    // The kind of a column as its declaration says.
    static TFieldType TypeOfColumn(const TableShape& shape, const std::string& column) {
        int size = 0;
        return TypeOfDecl(shape.DeclaredType(column).c_str(), size);
    }

    Db db_;
    std::string identity_;
    std::vector<SqliteCursor*> cursors_;
    std::map<std::string, TableShape> shapes_;  // the tables whose rows the cursors named
    std::map<std::string, Stmt> statements_;  // finalized before the connection closes
    bool beganTransaction_ = false;
    std::atomic<bool> stop_{false};  // another thread asked for the running statement to stop
};

SqliteCursor::~SqliteCursor() {
    if (owner_) owner_->Unregister(this);
}

}  // namespace

std::unique_ptr<Connection> OpenSqliteConnection(const std::string& path) {
    return std::make_unique<SqliteConnection>(path);
}

std::string SqlitePathOf(const std::string& database) {
    if (database.rfind("sqlite:", 0) == 0) return database.substr(7);
    return database;
}

}  // namespace data
