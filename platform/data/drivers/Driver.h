#pragma once
// The one interface every database driver implements. The data set speaks only to this; the
// dialect (quoting, what stands behind "rowid" and USER_TABLES, how a row is locked, how BLOBs are
// streamed) stays inside each driver. Every failure is thrown as EOracleError with Oracle's number
// for the cases the program relies on (54, 1) and the database's own text.

#include <atomic>
#include <cassert>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/data/BlobReader.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/OracleError.h"
#include "platform/data/Value.h"
#include "platform/data/drivers/RowView.h"
#include "platform/data/drivers/SqlSelect.h"

namespace data {

// One column of a result set (the row identifier is not among them).
struct ColumnDesc {
    std::string name;          // as the database reports it
    TFieldType type = ftUnknown;
    int size = 0;              // characters of a character column; 0 when unbounded or not text
    bool notNull = false;      // a NOT NULL column of its table that the program must fill
    std::string table;         // the table the column comes from; empty for expressions
    std::string column;        // its name in that table
};

// A result set fetched lazily, row by row. A cursor never sees a half-applied state of the
// program's own writes: the driver buffers or isolates it as its database requires.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<ColumnDesc>& Columns() const = 0;
    // True when the statement selected the row identifier.
    virtual bool HasRowId() const = 0;
    // The table whose row identifiers the cursor returns; empty without a row identifier.
    virtual const std::string& Table() const = 0;
    // Why the rows of a statement that asked for the row identifier must not be written: the
    // table gives no way to name one row (then they come without identifiers), is a view, or
    // belongs to the database itself. Empty otherwise; in the ANSI code page, like the messages
    // of errors.
    virtual std::string ReadOnlyReason() const { return {}; }
    // True when the rows of a table come in the order of their addresses, so that the rows after
    // one of them, or before it, are those a view's `after` or `before` names.
    virtual bool InAddressOrder() const { return false; }
    // Next row: its identifier (empty without one) and one value per column; BLOB columns come
    // as DbBlob (size only) or null. False at the end.
    virtual bool Next(std::string& rowId, std::vector<Value>& values) = 0;
};

// A cursor that can take its remaining rows to this side (Drain), for when a transaction end or
// the connection's own writes must not meet an open statement; those rows are handed out first.
class BufferedCursor : public Cursor {
public:
    bool Next(std::string& rowId, std::vector<Value>& values) final {
        if (!buffered_.empty()) {
            rowId = std::move(buffered_.front().first);
            values = std::move(buffered_.front().second);
            buffered_.pop_front();
            return true;
        }
        return Step(rowId, values);
    }
    void Drain() {
        std::string rowId;
        std::vector<Value> values;
        while (Step(rowId, values)) buffered_.emplace_back(std::move(rowId), std::move(values));
    }

protected:
    // The next row from the database; false at the end (also once the statement is gone).
    virtual bool Step(std::string& rowId, std::vector<Value>& values) = 0;

private:
    std::deque<std::pair<std::string, std::vector<Value>>> buffered_;
};

// What the logon gave: user name, password and the database text that also chooses the driver.
struct ConnectParams {
    std::string user;
    std::string password;
    std::string database;
};

// Column name and new value; BLOB values (BlobPtr) are streamed by the driver in chunks.
using ColumnValues = std::vector<std::pair<std::string, Value>>;

class Connection {
public:
    virtual ~Connection() = default;

    // Told after each chunk of BLOB content written, with that chunk's size. Throwing (EAbort
    // when the user cancels) stops the write; the apply then undoes everything it wrote.
    void SetWriteProgress(std::function<void(std::int64_t bytes)> onWritten) {
        onWritten_ = std::move(onWritten);
    }

    // Which database, and which of its tables, the connection reaches: two connections with the
    // same identity see the same tables under the same names.
    virtual std::string Identity() const = 0;

    // How a statement names `table`: always in double quotes, inner quotes doubled, so that a
    // name that is a keyword (ORDER, USER), holds other characters or differs from another only
    // in letter case means exactly that table.
    std::string TableReference(const std::string& table) const { return QuoteIdent(table); }

public:

    // Runs a query; rows come lazily.
    std::unique_ptr<Cursor> OpenCursor(const std::string& sql) { return OpenCursor(sql, RowView{}); }
    // Runs a query over one table (with its row identifier) in the order and under the
    // conditions of `view`; a view of any other query is refused (EDatabaseError).
    virtual std::unique_ptr<Cursor> OpenCursor(const std::string& sql, const RowView& view) = 0;
    // Counts the rows of such a query that meet the view's conditions; `columns` are those its
    // cursor has. Another thread may run this on a connection of its own (see RowCounter).
    std::int64_t CountRows(const std::string& sql, const std::vector<ColumnDesc>& columns, const RowView& view);
    // Stops what the connection runs now, from any thread (the statement fails). Some databases
    // keep the stop until ClearInterrupt, so a statement that starts before then may fail too.
    virtual void Interrupt() noexcept {}
    // Forgets a stop, once the work it was meant for is over (see StoppableCall).
    virtual void ClearInterrupt() noexcept {}
    // What the connection was opened with; another connection to the same database opens with it.
    const ConnectParams& ConnectedWith() const noexcept { return params_; }

    // A connection is used by one thread at a time. Work handed to a thread of its own
    // (StoppableCall) borrows it for that thread until the work is over; meanwhile no other
    // thread may use it, which debug builds check wherever the data set reaches the connection.
    void Lend() noexcept { lent_ = true; }
    void Borrow() noexcept { borrower_ = std::this_thread::get_id(); }
    void GiveBack() noexcept {
        borrower_ = std::thread::id();
        lent_ = false;
    }
    void CheckThread() const noexcept {
        assert((!lent_ || borrower_.load() == std::this_thread::get_id()) &&
               "a connection lent to a thread of its own is used by another one");
    }

    // Claims one row for this session's next write without waiting: error 54 when another
    // session holds it or is writing it now. A database with row locks locks the row until Commit
    // or Rollback (again without complaint when this session holds it already); one without them
    // only checks that nobody else is writing at this moment, and the apply then verifies that
    // the row still holds what was read. Also called inside an apply for each row about to be
    // updated or deleted.
    virtual void LockRow(const std::string& table, const std::string& rowId) = 0;
    // Reads the listed columns of one row (BLOBs as DbBlob); false when the row no longer exists.
    virtual bool ReadRow(const std::string& table, const std::string& rowId,
                         const std::vector<ColumnDesc>& columns, std::vector<Value>& values) = 0;
    virtual std::unique_ptr<BlobReader> OpenBlob(const std::string& table, const std::string& column,
                                                 const std::string& rowId) = 0;
    // Readers of one column in several rows, read in one trip, in their order, each holding at
    // most `window` bytes until it is read further; null for a row to open alone with OpenBlob
    // (which says why when the row is gone). Opens none here; a driver whose every read is a trip
    // to a server reads them together.
    virtual std::vector<std::unique_ptr<BlobReader>> OpenBlobs(const std::string& table, const std::string& column,
                                                               const std::vector<std::string>& rowIds,
                                                               std::int64_t window);

    // Writes; each returns the row's identifier afterwards.
    virtual std::string InsertRow(const std::string& table, const ColumnValues& values) = 0;
    virtual std::string UpdateRow(const std::string& table, const std::string& rowId,
                                  const ColumnValues& values) = 0;
    virtual void DeleteRow(const std::string& table, const std::string& rowId) = 0;
    // New rows of one table, written in order as InsertRow writes each; returns their
    // identifiers. With `readBack`, each row is then read as ReadRow reads it (its columns of
    // `table`) into the matching entry of `after`, whose other cells stay. Writes one row after
    // another; a driver may send them together instead of waiting for each.
    virtual std::vector<std::string> InsertRows(const std::string& table, const std::vector<ColumnValues>& rows,
                                                const std::vector<ColumnDesc>* readBack,
                                                std::vector<std::vector<Value>>& after);

    virtual bool InTransaction() const = 0;
    // Ends the transaction. A commit whose answer was lost with the connection raises
    // kOraConnectionLost saying that the outcome is unknown.
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // One apply of cached changes: its writes are undone when the object goes without Keep or
    // Commit, and locks taken before it stay where the database allows.
    class Apply {
    public:
        explicit Apply(Connection& connection) : connection_(connection) { connection_.BeginApply(); }
        ~Apply() {
            if (open_) {
                try {
                    connection_.EndApply(false);
                } catch (const Exception&) {
                    // The error that ended the apply is the one the user must see; a connection
                    // that cannot even undo has lost the writes with its transaction.
                }
            }
        }
        Apply(const Apply&) = delete;
        Apply& operator=(const Apply&) = delete;

        // Keeps the writes in the open transaction.
        void Keep() {
            connection_.EndApply(true);
            open_ = false;
        }
        // Commits them with the whole transaction; a failed commit undoes them.
        void Commit() {
            connection_.Commit();
            open_ = false;
        }

    private:
        Connection& connection_;
        bool open_ = true;
    };

protected:
    // How the driver's dialect puts a view on a query over `source` (a FROM clause's table, as
    // written); the address expressions are those of that table.
    virtual std::unique_ptr<ViewDialect> DialectFor(const std::string& source) = 0;
    // Runs a query that yields one integer, with `binds` for its placeholders.
    virtual std::int64_t QueryCount(const std::string& sql, const std::vector<Value>& binds) = 0;

    // The driver's side of Apply: BeginApply marks where the apply starts (and takes what the
    // database needs to write); EndApply(true) keeps the writes, EndApply(false) undoes exactly
    // them, and the transaction too when BeginApply began it.
    virtual void BeginApply() = 0;
    virtual void EndApply(bool keep) = 0;

    // Every UPDATE or DELETE by row address must change exactly the one row it names; anything
    // else fails the apply, which then undoes all of it. `rowSeen` says whether this transaction
    // has just read or locked the row: a write that then changes nothing was refused by a rule of
    // the database, not overtaken by another user.
    static void RequireOneRowChanged(std::int64_t changed, const std::string& table, bool rowSeen);

    void ReportWritten(std::int64_t bytes) {
        if (onWritten_ && bytes > 0) onWritten_(bytes);
    }

private:
    friend std::unique_ptr<Connection> Connect(const ConnectParams& params);
    std::function<void(std::int64_t)> onWritten_;
    ConnectParams params_;
    std::atomic<bool> lent_{false};
    std::atomic<std::thread::id> borrower_{};
};

enum class DriverKind { SQLite, PostgreSQL, Oracle };

// `sqlite:PATH` or a path ending in .db, .sqlite or .sqlite3 is SQLite; postgresql:// and
// postgres:// are PostgreSQL; anything else (EZConnect, a TNS alias, empty) is Oracle.
DriverKind ChooseDriver(const std::string& database);

// Opens a connection with the driver the database text chooses.
std::unique_ptr<Connection> Connect(const ConnectParams& params);

}  // namespace data
