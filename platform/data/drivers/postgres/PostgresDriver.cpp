// The PostgreSQL driver on libpq's C API.
//
// rowid is the row's physical address: the table that holds it (tableoid) and its place there
// (ctid), which moves whenever the row is updated: every write returns the new one. A ctid alone
// is unique only within one table, and a partitioned or inherited table holds rows of several. USER_TABLES is a common table expression put in front of the statement.
// Rows come lazily through server-side cursors on a second, read-only session (Reader), so that
// the first rows show at once while the main session locks, writes and commits: a result sees
// only committed rows and never the program's own writes half done. Only while the main session
// holds writes it has not committed does a result come from the main session itself, as a WITH
// HOLD cursor that survives the commit. Every statement that may fail inside an open transaction
// runs under a savepoint, because a failed statement would otherwise abort the transaction and
// lose the row locks (or the other results) it holds.

#include "platform/data/drivers/postgres/PostgresDriver.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "platform/data/DataTexts.h"
#include "platform/data/drivers/ErrorKinds.h"
#include "platform/data/drivers/SqlSelect.h"
#include "platform/data/drivers/postgres/PostgresSql.h"
#include "platform/data/drivers/postgres/PostgresTexts.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

constexpr int kFetchRows = 256;
constexpr std::int64_t kReadWindow = std::int64_t{4} << 20;
constexpr const char* kStageTable = "pg_temp.quillan_blob_stage";
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;
// Contents bound in one INSERT of several rows at most.
constexpr std::int64_t kStatementBytes = std::int64_t{8} << 20;

struct ResultDeleter {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;
struct ConnDeleter {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
using PgHandle = std::unique_ptr<PGconn, ConnDeleter>;

std::string Trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

std::string Field(const PGresult* r, int row, int col) {
    return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}

// Statement parameters, held as texts (or raw bytes) with their type and format.
class Params {
public:
    int Add(std::optional<std::string> value, Oid type = 0, int format = 0) {
        values_.push_back(std::move(value));
        types_.push_back(type);
        formats_.push_back(format);
        return static_cast<int>(values_.size());
    }
    std::string Ref(std::optional<std::string> value, Oid type = 0, int format = 0) {
        return "$" + std::to_string(Add(std::move(value), type, format));
    }
    // A BLOB content bound whole, counted for the write's progress.
    std::string RefContent(std::string bytes, Oid type = 0, int format = 0) {
        contentBytes_ += static_cast<std::int64_t>(bytes.size());
        return Ref(std::move(bytes), type, format);
    }
    std::int64_t ContentBytes() const noexcept { return contentBytes_; }
    // Sends the statement without waiting for its result; false when it could not be sent.
    bool Send(PGconn* conn, const std::string& sql) const {
        const Pointers v = Values();
        return PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values_.size()), types_.data(), v.pointers.data(),
                                 v.lengths.data(), formats_.data(), 0) == 1;
    }
    PGresult* Exec(PGconn* conn, const std::string& sql, int resultFormat) const {
        const Pointers v = Values();
        return PQexecParams(conn, sql.c_str(), static_cast<int>(values_.size()), types_.data(), v.pointers.data(),
                            v.lengths.data(), formats_.data(), resultFormat);
    }

private:
    struct Pointers {
        std::vector<const char*> pointers;
        std::vector<int> lengths;
    };
    Pointers Values() const {
        Pointers out;
        for (const auto& v : values_) {
            out.pointers.push_back(v ? v->data() : nullptr);
            out.lengths.push_back(v ? static_cast<int>(v->size()) : 0);
        }
        return out;
    }

    std::vector<std::optional<std::string>> values_;
    std::vector<Oid> types_;
    std::vector<int> formats_;
    std::int64_t contentBytes_ = 0;
};

// How a result column is read into the cache.
struct ReadColumn {
    TFieldType type = ftUnknown;
    enum Fetch { Value, Length, Content } fetch = Value;
};

bool IsBlobFamily(TFieldType t) { return t == ftBlob || t == ftMemo; }

Value ReadValue(const PGresult* r, int row, int col, const ReadColumn& c) {
    if (PQgetisnull(r, row, col)) return {};
    const std::string text = Field(r, row, col);
    if (c.fetch == ReadColumn::Length) return DbBlob{std::strtoll(text.c_str(), nullptr, 10)};
    if (c.fetch == ReadColumn::Content) {
        // The content came with the row (an expression the driver could not measure instead).
        const bool hex = c.type == ftBlob && text.rfind("\\x", 0) == 0;
        return DbBlob{static_cast<std::int64_t>(hex ? (text.size() - 2) / 2 : text.size())};
    }
    switch (c.type) {
    case ftInteger: return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
    case ftFloat: return std::strtod(text.c_str(), nullptr);
    case ftBoolean: return std::int64_t{text == "t" ? 1 : 0};
    case ftDateTime: return pg::NormalizeDateTime(text);
    default: return text;
    }
}

[[noreturn]] void RaiseLost(const std::string& why, TDatabaseErrorDetail detail = {}) {
    throw EOracleError(
        kOraConnectionLost,
        texts::Format(texts::kPostgresConnectionLost, win32::Utf8ToAnsi(Trimmed(why))),
        std::move(detail));
}

// One server session: its handle, the statements run on it, and its failures as the program's
// errors.
class Link {
public:
    explicit Link(PgHandle conn) : conn_(std::move(conn)) {}

    PGconn* Handle() const noexcept { return conn_.get(); }
    bool Alive() const { return conn_ && PQstatus(conn_.get()) == CONNECTION_OK; }
    void CheckAlive() const {
        if (!Alive()) RaiseLost(conn_ ? PQerrorMessage(conn_.get()) : "");
    }
    bool InTransaction() const {
        const PGTransactionStatusType s = PQtransactionStatus(conn_.get());
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }

    Result Run(const std::string& sql, const Params* params = nullptr, int resultFormat = 0) const {
        Result r(params ? params->Exec(conn_.get(), sql, resultFormat)
                        : PQexecParams(conn_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr,
                                       nullptr, resultFormat));
        const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN) return r;
        Raise(r.get(), sql);
    }

    // Runs `work` inside an open transaction so that its failure leaves the transaction usable:
    // a failed statement would otherwise abort it, and with it the row locks or the other
    // results it holds.
    template <class F>
    auto UnderSavepoint(F&& work) const -> decltype(work()) {
        Run("SAVEPOINT quillan_statement");
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                Run("RELEASE SAVEPOINT quillan_statement");
            } else {
                auto result = work();
                Run("RELEASE SAVEPOINT quillan_statement");
                return result;
            }
        } catch (...) {
            // Should these fail too, the transaction stays aborted and the next statement says
            // so; the error the user must see is the one in flight.
            RunQuietly("ROLLBACK TO SAVEPOINT quillan_statement");
            RunQuietly("RELEASE SAVEPOINT quillan_statement");
            throw;
        }
    }

    // A statement after a failure, whose own failure changes nothing for the user: the error in
    // flight is the one to report.
    void RunQuietly(const char* sql) const noexcept {
        if (Alive()) Result(PQexec(conn_.get(), sql));
    }

    // The one place where the server's errors become the program's: Oracle's numbers where the
    // program relies on them, the server's SQLSTATE, text and the statement otherwise.
    [[noreturn]] void Raise(const PGresult* r, const std::string& statement = {}) const {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string sqlState = state ? state : "";
        const char* constraint = r ? PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME) : nullptr;
        TDatabaseErrorDetail detail{win32::Utf8ToAnsi(constraint ? constraint : ""), sqlState,
                                    win32::Utf8ToAnsi(statement)};
        if (!Alive() || sqlState.rfind("08", 0) == 0 || sqlState.rfind("57P", 0) == 0) {
            std::string why = r ? PQresultErrorMessage(r) : "";
            if (why.empty()) why = PQerrorMessage(conn_.get());
            RaiseLost(why, std::move(detail));
        }
        std::string text;
        if (const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr) {
            text = primary;
            if (const char* more = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL))
                text += std::string("\n") + more;
        } else {
            text = Trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_.get()));
        }
        int code = 0;
        if (sqlState == "55P03") code = kOraRowLocked;
        if (sqlState == "23505") code = kOraUniqueViolated;
        throw EOracleError(
            code,
            win32::Utf8ToAnsi(code == kOraRowLocked ? text : PostgresErrorMessage(sqlState, text)),
            std::move(detail));
    }

private:
    PgHandle conn_;
};

// Statements sent one after another on a session without waiting for each answer (libpq's
// pipeline mode); the answers are read at the end. Only statements that bind their values can go
// in, and nothing else may run on the session meanwhile. However the scope ends, the session
// leaves pipeline mode with every answer read.
class Pipeline {
public:
    explicit Pipeline(const Link& link) : link_(link) {
        if (PQenterPipelineMode(link_.Handle()) != 1) {
            link_.CheckAlive();
            RaiseLost(PQerrorMessage(link_.Handle()));
        }
    }
    ~Pipeline() { Finish(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // False when it could not be sent (the session failed).
    bool Send(const Params& params, const std::string& sql) {
        if (!params.Send(link_.Handle(), sql)) return false;
        ++sent_;
        return true;
    }

    // Ends the pipeline: the last result of each statement sent, in order. After a failed one the
    // server skips the rest (PGRES_PIPELINE_ABORTED); fewer answers than statements mean that the
    // session failed.
    std::vector<Result> Finish() noexcept {
        std::vector<Result> answers;
        if (!open_) return answers;
        open_ = false;
        PGconn* c = link_.Handle();
        if (PQpipelineSync(c) == 1) {
            for (unsigned k = 0; k < sent_ && link_.Alive(); ++k) {
                // Each statement's results end with a null.
                Result last;
                for (Result r{PQgetResult(c)}; r; r.reset(PQgetResult(c))) last = std::move(r);
                if (!last) break;
                answers.push_back(std::move(last));
            }
            while (link_.Alive()) {
                const Result r{PQgetResult(c)};
                if (!r || PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) break;
            }
        }
        PQexitPipelineMode(c);
        return answers;
    }

private:
    const Link& link_;
    unsigned sent_ = 0;
    bool open_ = true;
};

// Connection keywords and their values, later ones winning over earlier ones.
using Settings = std::vector<std::pair<std::string, std::string>>;

// A new server session; `expandUrl`: the value of "dbname" may be a URL with further settings.
Link Connect(const Settings& settings, bool expandUrl) {
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : settings) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PgHandle conn(PQconnectdbParams(keys.data(), values.data(), expandUrl ? 1 : 0));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        const std::string why =
            conn ? Trimmed(PQerrorMessage(conn.get())) : std::string("out of memory");
        throw EOracleError(0, texts::Format(texts::kPostgresConnectFailed, win32::Utf8ToAnsi(why)));
    }
    // Notices ("relation already exists, skipping") are no concern of the user's.
    PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);
    return Link(std::move(conn));
}

// What a statement yields and how its rows are read, worked out before its cursor is declared.
struct CursorPlan {
    std::string run;  // the statement the cursor runs
    Params params;    // the values bound to its placeholders
    std::vector<ColumnDesc> columns;
    std::vector<ReadColumn> read;
    int rowIdPos = -1;  // the ctid
    bool tableOidLast = false;  // the statement's last column is the tableoid of each row
    std::string table;
    bool inAddressOrder = false;  // a plain table read whole, which comes in the order of its rows' addresses
    std::string readOnlyWhy;      // why its rows must not be written (ANSI); empty when they may be
};

// A row's address as the program holds it: "tableoid:ctid".
std::string RowAddress(const PGresult* r, int row, int tableOidColumn, int ctidColumn) {
    return Field(r, row, tableOidColumn) + ":" + Field(r, row, ctidColumn);
}

Params ParamsOf(const std::vector<Value>& values) {
    Params p;
    for (const Value& v : values) p.Add(BoundText(v));  // of a type the server infers
    return p;
}

// Views in PostgreSQL's dialect. "Contains" folds both sides on the server: letter case, and on
// a UTF-8 server from version 13 on the compatibility forms too (full-width letters, half-width
// katakana), through normalize(…, NFKC).
class PgDialect final : public ViewDialect {
public:
    PgDialect(bool utf8, bool normalize) : utf8_(utf8), normalize_(normalize) {}
    std::string Placeholder(std::size_t n) const override { return "$" + std::to_string(n); }
    std::string Ref(const ColumnDesc& c) const override {
        if (c.column.empty()) throw EDatabaseError(texts::Format(texts::kColumnNotShapeable, win32::Utf8ToAnsi(c.name)));
        return QuoteIdent(c.column);
    }
    std::string SizeOf(const ColumnDesc& c, const std::string& ref) const override {
        if (c.type == ftMemo && !utf8_) return "octet_length(convert_to(" + ref + ", 'UTF8'))";
        return "octet_length(" + ref + ")";
    }
    std::string Contains(const ColumnDesc&, const std::string& ref, const std::string& param) const override {
        const std::string text = ref + "::text", wanted = Folded(param + "::text");
        const std::string folded = "strpos(" + Folded(text) + ", " + wanted + ") > 0";
        if (!utf8_) return folded;
        // Text of ASCII alone (as many bytes as characters), the most common, needs no more than
        // its letters lowered, which the "C" collation does byte by byte; normalize() and a
        // locale's lower() cost several times more.
        return "CASE WHEN octet_length(" + text + ") = char_length(" + text + ") THEN strpos(lower(" + text +
               " COLLATE \"C\"), " + wanted + ") > 0 ELSE " + folded + " END";
    }
    Value ContainsOperand(const std::string& text) const override { return text; }
    std::vector<std::string> AddressExprs() const override { return {"tableoid", "ctid"}; }
    std::vector<Value> AddressValues(const std::string& rowId) const override {
        const std::size_t colon = rowId.find(':');
        return {rowId.substr(0, colon), colon == std::string::npos ? std::string() : rowId.substr(colon + 1)};
    }

private:
    std::string Folded(const std::string& text) const {
        return normalize_ ? "lower(normalize(" + text + ", NFKC))" : "lower(" + text + ")";
    }
    bool utf8_, normalize_;
};

class PgCursor;

// A session that cursors live on: fetches their rows and closes them on the server.
class CursorHost {
public:
    virtual Result Fetch(PgCursor& cursor) = 0;
    // The server's copy of the result goes.
    virtual void Close(PgCursor& cursor) = 0;
    // The cursor is destroyed: the host lets go of it and closes it when it is still open.
    void Forget(PgCursor* cursor) noexcept;

protected:
    ~CursorHost();
    void Adopt(PgCursor* cursor) { cursors_.push_back(cursor); }

    std::vector<PgCursor*> cursors_;
};

class PgCursor final : public BufferedCursor {
public:
    PgCursor(CursorHost* host, std::string name, CursorPlan plan, unsigned transaction)
        : host_(host), name_(std::move(name)), plan_(std::move(plan)), transaction_(transaction) {}
    // A result read whole by one query: nothing of it stays on the server.
    PgCursor(CursorPlan plan, Result rows)
        : host_(nullptr), plan_(std::move(plan)), transaction_(0), serverOpen_(false), batch_(std::move(rows)) {}
    ~PgCursor() override {
        if (host_) host_->Forget(this);
    }

    const std::vector<ColumnDesc>& Columns() const override { return plan_.columns; }
    bool HasRowId() const override { return plan_.rowIdPos >= 0; }
    const std::string& Table() const override { return plan_.table; }
    bool InAddressOrder() const override { return plan_.inAddressOrder; }
    std::string ReadOnlyReason() const override { return plan_.readOnlyWhy; }

    // A commit makes the cursor independent of the transaction that declared it.
    void Held() noexcept { transaction_ = 0; }
    unsigned Transaction() const noexcept { return transaction_; }
    bool ServerOpen() const noexcept { return serverOpen_; }
    const std::string& Name() const noexcept { return name_; }
    std::string FetchStatement() const {
        return "FETCH FORWARD " + std::to_string(kFetchRows) + " FROM " + name_;
    }
    void Closed() noexcept { serverOpen_ = false; }
    // The session it lived on is gone.
    void Detach() noexcept {
        host_ = nullptr;
        serverOpen_ = false;
    }

private:
    bool Step(std::string& rowId, std::vector<Value>& values) override;

    CursorHost* host_;
    std::string name_;
    CursorPlan plan_;
    unsigned transaction_;  // the main session's transaction it was declared in; 0 when independent
    bool serverOpen_ = true;
    std::exception_ptr failure_;  // what ended the result early
    Result batch_;
    int at_ = 0;
};

CursorHost::~CursorHost() {
    for (PgCursor* c : cursors_) c->Detach();
}

void CursorHost::Forget(PgCursor* cursor) noexcept {
    std::erase(cursors_, cursor);
    if (!cursor->ServerOpen()) return;
    try {
        Close(*cursor);
    } catch (const Exception&) {
        // A cursor that cannot be closed ends with the server session; the result it holds is of
        // no use to anyone any more.
    }
}

// The second session of a connection, on which results are read, so that the main session stays
// free to lock rows, write and commit while a result is partly read. Each result is a cursor in a
// read-only transaction that ends as soon as no cursor is open on it: an idle transaction, and
// with it a lock that makes another session's ALTER or DROP of the table wait, is held only while
// a result is partly read.
//
// READ COMMITTED, not REPEATABLE READ: each cursor keeps the snapshot of its own declaration, so
// one result never changes while it is read, and a result opened after the program's commit shows
// it even while an older result still holds the transaction open.
class Reader final : public CursorHost {
public:
    explicit Reader(Link link) : link_(std::move(link)) {}

    bool Alive() const { return link_.Alive(); }
    PGconn* Handle() const noexcept { return link_.Handle(); }

    template <class MakePlan>
    std::unique_ptr<PgCursor> Open(const std::string& name, MakePlan&& makePlan) {
        link_.CheckAlive();
        auto declare = [&] {
            CursorPlan plan = makePlan(link_);
            link_.Run("DECLARE " + name + " NO SCROLL CURSOR FOR " + plan.run, &plan.params);
            return plan;
        };
        CursorPlan plan;
        if (link_.InTransaction()) {
            plan = link_.UnderSavepoint(declare);  // the open results survive a failure
        } else {
            link_.Run("BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY");
            try {
                plan = declare();
            } catch (...) {
                link_.RunQuietly("ROLLBACK");
                throw;
            }
        }
        auto cursor = std::make_unique<PgCursor>(this, name, std::move(plan), 0);
        Adopt(cursor.get());
        return cursor;
    }

    // A first page, read by one query (which the server may run in parallel, as it does not a
    // cursor's), under a savepoint when results are open, so that a failure keeps them.
    template <class MakePlan>
    std::unique_ptr<PgCursor> Whole(MakePlan&& makePlan) {
        link_.CheckAlive();
        auto run = [&] {
            CursorPlan plan = makePlan(link_);
            Result rows = link_.Run(plan.run, &plan.params);
            return std::make_unique<PgCursor>(std::move(plan), std::move(rows));
        };
        return link_.InTransaction() ? link_.UnderSavepoint(run) : run();
    }

    Result Fetch(PgCursor& cursor) override {
        link_.CheckAlive();
        // Alone in the transaction, a cursor whose fetch fails takes the transaction with it when
        // it is closed; the others' results must survive it.
        if (OpenCount() == 1) return link_.Run(cursor.FetchStatement());
        return link_.UnderSavepoint([&] { return link_.Run(cursor.FetchStatement()); });
    }

    void Close(PgCursor& cursor) override {
        cursor.Closed();
        if (!link_.Alive()) return;
        // Ending the transaction closes the last cursor, lets go of its snapshot and its lock,
        // and ends a transaction that a failed fetch aborted.
        link_.Run(OpenCount() == 0 ? std::string("COMMIT") : "CLOSE " + cursor.Name());
    }

private:
    std::size_t OpenCount() const {
        return static_cast<std::size_t>(std::count_if(
            cursors_.begin(), cursors_.end(), [](const PgCursor* c) { return c->ServerOpen(); }));
    }

    Link link_;
};

class PgConnection;

class PgBlobReader final : public BlobReader {
public:
    // `first`: the value's first bytes, read with its size.
    PgBlobReader(PgConnection* owner, std::string table, std::string column, bool text, std::string rowId,
                 std::int64_t size, std::string first)
        : owner_(owner), table_(std::move(table)), column_(std::move(column)), text_(text), rowId_(std::move(rowId)),
          size_(size), window_(std::move(first)), windowAt_(window_.empty() ? -1 : 0) {}
    std::int64_t Size() const override { return size_; }
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override;

private:
    PgConnection* owner_;
    std::string table_, column_;
    bool text_;
    std::string rowId_;
    std::int64_t size_;
    std::string window_;
    std::int64_t windowAt_ = -1;
};

// What every session that reads rows sets first: dates in the form the cache takes, and no
// joining of another session's scan of a large table where that one is (the server's
// synchronised scans), which would start the table's own order in its middle, change it from one
// read to the next and let a search for the next match pass rows.
constexpr const char* kSessionSettings =
    "set_config('DateStyle', 'ISO, YMD', false), set_config('synchronize_seqscans', 'off', false)";

class PgConnection final : public Connection, private CursorHost {
public:
    explicit PgConnection(const ConnectParams& params)
        : main_(ConnectMain(params)), cancel_(PQgetCancel(main_.Handle()), &PQfreeCancel) {
        Run("SELECT " + std::string(kSessionSettings));
        const char* encoding = PQparameterStatus(main_.Handle(), "server_encoding");
        utf8Server_ = encoding && std::string(encoding) == "UTF8";
        // The same server, database, role and search path see the same tables under the same names.
        Result where = Run("SELECT current_setting('search_path')");
        searchPath_ = Field(where.get(), 0, 0);
        PGconn* conn = main_.Handle();
        identity_ = std::string("postgresql://") + PQuser(conn) + "@" + PQhost(conn) + ":" +
                    PQport(conn) + "/" + PQdb(conn) + "?" + searchPath_;
    }

    // Closing the sessions ends them on the server, which rolls back what is open; the cursors
    // still held by data sets are told so by the hosts' destructors.
    ~PgConnection() override { EndProbe(); }

    std::string Identity() const override { return identity_; }

    using Connection::OpenCursor;
    std::unique_ptr<Cursor> OpenCursor(const std::string& sql, const RowView& view) override {
        CheckAlive();
        if (view.limit > 0) {
            if (ownWrites_)
                return Guarded([&] {
                    CursorPlan plan = Plan(main_, sql, view);
                    Result rows = Run(plan.run, &plan.params);
                    return std::make_unique<PgCursor>(std::move(plan), std::move(rows));
                });
            return ReaderSession().Whole([&](const Link& link) { return Plan(link, sql, view); });
        }
        const std::string name = "quillan_cursor_" + std::to_string(++cursorCount_);
        if (ownWrites_) {
            // Writes of the open transaction that no other session sees yet: only a cursor of
            // this session shows them. WITH HOLD keeps it past the commit; a rollback drains it.
            return Guarded([&] {
                CursorPlan plan = Plan(main_, sql, view);
                Run("DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR " + plan.run, &plan.params);
                auto cursor = std::make_unique<PgCursor>(static_cast<CursorHost*>(this), name,
                                                         std::move(plan), transaction_);
                Adopt(cursor.get());
                return cursor;
            });
        }
        return ReaderSession().Open(name, [&](const Link& link) { return Plan(link, sql, view); });
    }

    void LockRow(const std::string& table, const std::string& rowId) override {
        CheckAlive();
        BeginIfIdle();
        // A row that another session updated since it was read has moved: its newest version
        // is found through the chain of versions and locked there.
        std::string at = Resolve(table, rowId);
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool locked = false;
            try {
                locked = Guarded([&] {
                    Params p;
                    Result r = Run("SELECT 1 FROM " + Qualified(table) + " WHERE " + AddressWhere(at, p) +
                                       " FOR UPDATE NOWAIT",
                                   &p);
                    return PQntuples(r.get()) > 0;
                });
            } catch (const EOracleError& e) {
                if (e.ErrorCode() != kOraRowLocked || !Alive()) throw;
                TDatabaseErrorDetail detail = e.Detail();
                detail.holder = LockHolder(table, at);
                throw EOracleError(e.ErrorCode(), e.Message(), std::move(detail));
            }
            if (locked) {
                if (at != rowId) moved_[{table, rowId}] = at;
                return;
            }
            const std::string newest = Newest(at);
            if (newest == at) break;
            at = newest;
        }
        // A row this session may read but not change (row-level security) cannot be locked either.
        const bool visible = Guarded([&] {
            Params p;
            Result r = Run("SELECT 1 FROM " + Qualified(table) + " WHERE " + AddressWhere(at, p), &p);
            return PQntuples(r.get()) > 0;
        });
        if (visible) throw EOracleError(0, texts::Format(texts::kRowNotChangeable));
        RaiseVanished();
    }

    bool ReadRow(const std::string& table, const std::string& rowId, const std::vector<ColumnDesc>& columns,
                 std::vector<Value>& values) override {
        CheckAlive();
        const ReadBack back(*this, table, columns);
        return Guarded([&] {
            Params p;
            Result r = Run("SELECT " + (back.list.empty() ? std::string("1") : back.list) + " FROM " +
                               Qualified(table) + " WHERE " + AddressWhere(Resolve(table, rowId), p),
                           &p);
            if (PQntuples(r.get()) == 0) return false;
            back.Take(r.get(), 0, values);
            return true;
        });
    }

    // The size and the first window in one round trip: most values fit in one window.
    std::unique_ptr<BlobReader> OpenBlob(const std::string& table, const std::string& column,
                                         const std::string& rowId) override {
        std::vector<std::unique_ptr<BlobReader>> one = OpenBlobs(table, column, {rowId}, kReadWindow);
        if (!one.front()) RaiseVanished();
        return std::move(one.front());
    }

    // One query for all the rows: each row's size and first `window` bytes, found by its address.
    // Both come as binary results; the size and the address are sent as text for that.
    std::vector<std::unique_ptr<BlobReader>> OpenBlobs(const std::string& table, const std::string& column,
                                                       const std::vector<std::string>& rowIds,
                                                       std::int64_t window) override {
        CheckAlive();
        const bool text = TypeOf(table, column) != pg::kByteaOid;
        // The addresses go in as two arrays; one that is not a well-formed address is left to
        // OpenBlob, which says that the row is gone.
        std::string oids, ctids;
        std::map<std::string, std::vector<std::size_t>> wanted;
        for (std::size_t k = 0; k < rowIds.size(); ++k) {
            const std::string address = Resolve(table, rowIds[k]);
            const std::size_t colon = address.find(':');
            if (colon == std::string::npos || !pg::IsRowAddress(address.substr(0, colon), address.substr(colon + 1)))
                continue;
            oids += (oids.empty() ? "" : ",") + address.substr(0, colon);
            ctids += (ctids.empty() ? "\"" : ",\"") + address.substr(colon + 1) + "\"";
            wanted[address].push_back(k);
        }
        std::vector<std::unique_ptr<BlobReader>> readers(rowIds.size());
        if (wanted.empty()) return readers;
        Guarded([&] {
            Params p;
            Result r = Run("SELECT tableoid::text, ctid::text, (" + LengthOf(QuoteIdent(column), text) +
                               ")::text, substring(" + SliceRef(column, text) + " from 1 for " +
                               std::to_string(std::max<std::int64_t>(window, 1)) + ") FROM " + Qualified(table) +
                               " WHERE ctid = ANY(" + p.Ref("{" + ctids + "}") + "::tid[]) AND tableoid = ANY(" +
                               p.Ref("{" + oids + "}") + "::oid[])",
                           &p, 1);
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                auto found = wanted.find(RowAddress(r.get(), i, 0, 1));
                if (found == wanted.end()) continue;
                const bool null = PQgetisnull(r.get(), i, 2);
                const std::int64_t size = null ? 0 : std::strtoll(Field(r.get(), i, 2).c_str(), nullptr, 10);
                for (std::size_t k : found->second)
                    readers[k] = std::make_unique<PgBlobReader>(this, table, column, text, rowIds[k], size,
                                                                null ? std::string() : Field(r.get(), i, 3));
            }
        });
        return readers;
    }

    // One window of a BLOB cell's bytes.
    std::string ReadSlice(const std::string& table, const std::string& column, bool text, const std::string& rowId,
                          std::int64_t offset, std::int64_t length) {
        CheckAlive();
        return Guarded([&] {
            Params p;
            const std::string sql = "SELECT substring(" + SliceRef(column, text) + " from " + p.Ref(std::to_string(offset + 1)) +
                                    "::int4 for " + p.Ref(std::to_string(length)) + "::int4) FROM " +
                                    Qualified(table) + " WHERE " + AddressWhere(Resolve(table, rowId), p);
            Result r = Run(sql, &p, 1);
            if (PQntuples(r.get()) == 0) RaiseVanished();
            return Field(r.get(), 0, 0);
        });
    }

    std::string InsertRow(const std::string& table, const ColumnValues& values) override {
        CheckAlive();
        BeginIfIdle();
        return Guarded([&] {
            if (std::optional<std::string> rowId = InsertStraight(table, values)) return *rowId;
            Params p;
            const std::string sql = InsertStatement(table, {&values, 1}, p, {});
            std::string rowId = Written(table, Run(sql, &p));
            ReportWritten(p.ContentBytes());
            return rowId;
        });
    }

    // Sends the rows in one pipeline and reads the answers at the end, each row read back by the
    // RETURNING of its INSERT: one round trip for them all instead of two for each. Consecutive
    // rows that fill the same columns share one INSERT of several rows (up to kStatementBytes of
    // contents), whose RETURNING gives them back in the order of its VALUES. A row with a content
    // that must be staged cannot go into a pipeline (it needs COPY); such a batch goes row by row.
    std::vector<std::string> InsertRows(const std::string& table, const std::vector<ColumnValues>& rows,
                                        const std::vector<ColumnDesc>* readBack,
                                        std::vector<std::vector<Value>>& after) override {
        if (rows.empty()) return {};
        for (const ColumnValues& row : rows)
            for (const auto& [column, v] : row)
                if (auto b = std::get_if<BlobPtr>(&v)) {
                    if (Staged(**b)) return Connection::InsertRows(table, rows, readBack, after);
                    TypeOf(table, column);  // the column's type is known before the pipeline starts
                }
        CheckAlive();
        BeginIfIdle();
        const ReadBack back = readBack ? ReadBack(*this, table, *readBack) : ReadBack();
        return Guarded([&] {
            struct Statement {
                std::size_t first, count;
                std::string sql;
            };
            std::vector<Statement> statements;
            std::exception_ptr stopped;
            Pipeline pipeline(main_);
            for (std::size_t first = 0; first < rows.size();) {
                std::size_t count = 1;
                std::int64_t bytes = ContentSize(rows[first]);
                auto joins = [&](const ColumnValues& next) {
                    return !rows[first].empty() && SameColumns(rows[first], next) &&
                           bytes + ContentSize(next) <= kStatementBytes;
                };
                for (; first + count < rows.size() && joins(rows[first + count]); ++count)
                    bytes += ContentSize(rows[first + count]);
                Params p;
                const std::span<const ColumnValues> group(rows.data() + first, count);
                statements.push_back({first, count, InsertStatement(table, group, p, back.list)});
                if (!pipeline.Send(p, statements.back().sql)) break;
                first += count;
                try {
                    ReportWritten(p.ContentBytes());
                } catch (...) {
                    stopped = std::current_exception();  // cancelled: the answers are read all the same
                    break;
                }
            }
            std::vector<Result> answers = pipeline.Finish();
            if (stopped) std::rethrow_exception(stopped);
            for (std::size_t k = 0; k < answers.size(); ++k)
                if (PQresultStatus(answers[k].get()) != PGRES_TUPLES_OK)
                    main_.Raise(answers[k].get(), statements[k].sql);
            if (answers.size() < statements.size() || statements.back().first + statements.back().count < rows.size()) {
                main_.CheckAlive();
                RaiseLost(PQerrorMessage(main_.Handle()));
            }
            ownWrites_ = true;
            std::vector<std::string> ids;
            for (std::size_t k = 0; k < answers.size(); ++k) {
                const PGresult* r = answers[k].get();
                if (PQntuples(r) != static_cast<int>(statements[k].count))
                    RequireOneRowChanged(PQntuples(r) < static_cast<int>(statements[k].count) ? 0 : 2,
                                         win32::Utf8ToAnsi(table), true);
                for (int i = 0; i < PQntuples(r); ++i) {
                    const std::size_t row = statements[k].first + static_cast<std::size_t>(i);
                    if (readBack) back.Take(r, i, after.at(row), 2);
                    ids.push_back(RowAddress(r, i, 0, 1));
                }
            }
            return ids;
        });
    }

    std::string UpdateRow(const std::string& table, const std::string& rowId, const ColumnValues& values) override {
        CheckAlive();
        if (values.empty()) return rowId;
        BeginIfIdle();
        return Guarded([&] {
            Params p;
            const std::vector<std::string> exprs = Expressions(table, values, p);
            std::string sql = "UPDATE " + Qualified(table) + " SET ";
            for (std::size_t i = 0; i < values.size(); ++i)
                sql += (i ? ", " : "") + QuoteIdent(values[i].first) + " = " + exprs[i];
            sql += " WHERE " + AddressWhere(Resolve(table, rowId), p) + " RETURNING tableoid, ctid";
            std::string now = Written(table, Run(sql, &p));
            ReportWritten(p.ContentBytes());
            return now;
        });
    }

    void DeleteRow(const std::string& table, const std::string& rowId) override {
        CheckAlive();
        BeginIfIdle();
        Guarded([&] {
            Params p;
            Result r = Run("DELETE FROM " + Qualified(table) + " WHERE " + AddressWhere(Resolve(table, rowId), p), &p);
            ownWrites_ = true;
            RequireOneRowChanged(std::strtoll(PQcmdTuples(r.get()), nullptr, 10), win32::Utf8ToAnsi(table), true);
        });
    }

protected:
    void BeginApply() override {
        CheckAlive();
        beganTransaction_ = BeginIfIdle();
        Run("SAVEPOINT quillan_apply");
        applying_ = true;
        ownWritesBeforeApply_ = ownWrites_;
    }

    void EndApply(bool keep) override {
        applying_ = false;
        // A lost connection or a commit in between left nothing to undo or keep.
        if (!Alive() || !InTransaction()) return;
        if (keep) {
            Run("RELEASE SAVEPOINT quillan_apply");
            return;
        }
        Run("ROLLBACK TO SAVEPOINT quillan_apply");
        Run("RELEASE SAVEPOINT quillan_apply");
        ownWrites_ = ownWritesBeforeApply_;
        if (beganTransaction_) Rollback();
    }

public:
    bool InTransaction() const override { return main_.InTransaction(); }

    void Commit() override {
        CheckAlive();
        if (!InTransaction()) return;
        // However the COMMIT ends, the transaction is over: its locks and moved rows with it.
        struct Ended {
            PgConnection& c;
            ~Ended() {
                c.applying_ = false;
                c.ownWrites_ = false;
                c.moved_.clear();
            }
        } ended{*this};
        Result r;
        try {
            r = Run("COMMIT");
        } catch (const EOracleError& e) {
            // The server may have committed before the answer was lost.
            if (e.ErrorCode() == kOraConnectionLost)
                throw EOracleError(kOraConnectionLost, texts::Format(texts::kPostgresCommitUnknown, e.Message()),
                                   e.Detail());
            throw;
        }
        // COMMIT of a transaction that a failed statement aborted answers ROLLBACK.
        if (std::string(PQcmdStatus(r.get())) == "ROLLBACK")
            throw EOracleError(0, texts::Format(texts::kPostgresCommitAborted), {{}, "ROLLBACK", "COMMIT"});
        for (PgCursor* c : cursors_) c->Held();
    }

    void Rollback() override {
        // Without a connection the server has already rolled the transaction back.
        moved_.clear();
        ownWrites_ = false;
        if (!Alive() || !InTransaction()) return;
        // Results of this transaction's own writes go with it: their rest comes to this side first.
        for (PgCursor* c : cursors_)
            if (c->Transaction() == transaction_) c->Drain();
        Run("ROLLBACK");
    }

private:
    // --- the cursors that show this session's own uncommitted writes

    Result Fetch(PgCursor& cursor) override {
        CheckAlive();
        return Guarded([&] { return Run(cursor.FetchStatement()); });
    }

    void Close(PgCursor& cursor) override {
        cursor.Closed();
        if (Alive()) Guarded([&] { Run("CLOSE " + cursor.Name()); });
    }

    // ---

    static Link ConnectMain(const ConnectParams& params) {
        // Later keywords win over what the URL says: the dialog's user name and password count.
        Settings settings{{"dbname", win32::AnsiToUtf8(params.database)},
                          {"client_encoding", "UTF8"},
                          {"application_name", "QUILLAN"}};
        if (!params.user.empty()) settings.emplace_back("user", win32::AnsiToUtf8(params.user));
        if (!params.password.empty())
            settings.emplace_back("password", win32::AnsiToUtf8(params.password));
        return Connect(settings, true);
    }

    // The reading session, opened at the first result (again after it was lost). It logs on as
    // the main session did, with the settings libpq holds for that one (so the password is not
    // kept a second time here), to the very server address the main session reached: its row
    // addresses are the ones the main session locks and writes.
    Reader& ReaderSession() {
        if (reader_ && !reader_->Alive()) {
            std::lock_guard<std::mutex> guard(cancelMutex_);
            readerCancel_.reset();
            reader_.reset();  // its results say so when read on
        }
        if (reader_) return *reader_;
        Link link = Connect(SiblingSettings("QUILLAN reader"), false);
        Params p;
        link.Run("SELECT " + std::string(kSessionSettings) + ", set_config('search_path', " + p.Ref(searchPath_) +
                     ", false)",
                 &p);
        reader_ = std::make_unique<Reader>(std::move(link));
        std::lock_guard<std::mutex> guard(cancelMutex_);
        readerCancel_.reset(PQgetCancel(reader_->Handle()));
        return *reader_;
    }

    // The settings of a further session beside the main one: as the main session logged on, with
    // the settings libpq holds for it (so the password is not kept a second time here), to the very
    // server address it reached, told apart by its application name in the server's sessions.
    Settings SiblingSettings(const char* application) const {
        std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
            PQconninfo(main_.Handle()), &PQconninfoFree);
        if (!options)
            throw EOracleError(0, texts::Format(texts::kPostgresConnectFailed, "out of memory"));
        Settings settings;
        for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
            const std::string key = o->keyword;
            if (o->val && key != "host" && key != "hostaddr" && key != "port")
                settings.emplace_back(key, o->val);
        }
        PGconn* conn = main_.Handle();
        settings.emplace_back("host", PQhost(conn));
        if (const char* address = PQhostaddr(conn); address && *address)
            settings.emplace_back("hostaddr", address);
        settings.emplace_back("port", PQport(conn));
        settings.emplace_back("application_name", application);
        return settings;
    }

    // The probe of LockHolder: a session of its own that logs on and asks for the row's lock in a
    // thread, so that neither its logon nor its wait holds up the lock message.
    struct Probe {
        std::mutex mutex;
        // While it asks for the lock: made by the probe's thread, used by any (as libpq allows).
        std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel{nullptr, &PQfreeCancel};
        int pid = 0;        // its server process, once it asks
        bool stop = false;  // the lookup is over: give up
        bool done = false;  // closed
        // Ends the probe's wait for the lock, from any thread.
        void Stop() noexcept {
            std::lock_guard<std::mutex> guard(mutex);
            stop = true;
            if (!cancel) return;
            char why[256];
            PQcancel(cancel.get(), why, sizeof why);
        }
    };

    // Asks for the lock on the row at `address` as a session of its own, until the lock comes, the
    // probe is stopped, or a second passes (lock_timeout, should the stop get lost).
    static void RunProbe(Probe& probe, const Settings& settings, const std::string& lock, const Params& params) noexcept {
        try {
            Link link = Connect(settings, false);
            link.Run("SET lock_timeout = 1000");
            {
                std::lock_guard<std::mutex> guard(probe.mutex);
                if (probe.stop) throw std::runtime_error("stopped");
                if (!params.Send(link.Handle(), lock)) throw std::runtime_error("not sent");
                probe.cancel.reset(PQgetCancel(link.Handle()));
                probe.pid = PQbackendPID(link.Handle());
            }
            // Waits for the answer: the lock, the timeout, or the cancel of Stop.
            while (PGresult* r = PQgetResult(link.Handle())) PQclear(r);
            std::lock_guard<std::mutex> guard(probe.mutex);
            probe.cancel.reset();
        } catch (...) {
            // No probe, no holder's name: the lock message stands alone.
        }
        std::lock_guard<std::mutex> guard(probe.mutex);
        probe.done = true;
    }

    // Stops the last probe, if it still runs, and waits for its thread.
    void EndProbe() noexcept {
        if (probe_) probe_->Stop();
        if (probeThread_.joinable()) probeThread_.join();
    }

    // Who holds the row at `address`, as a line to show below the lock message; empty when the
    // server does not say within about a second. A probe session asks for the same lock and
    // waits; the server names the sessions it waits for. Those may only be waiting ahead of it
    // for the same row: the holder is the session at the head of the queue, which waits for
    // nobody. Its transaction's start shows only to its own role and to those who may read all
    // statistics; without it the line says who without since when. Then the probe is stopped,
    // leaving no lock and no waiting session behind.
    std::string LockHolder(const std::string& table, const std::string& address) noexcept {
        try {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
            // One probe at a time: while the last one is still ending, none.
            if (probe_) {
                {
                    std::lock_guard<std::mutex> guard(probe_->mutex);
                    if (!probe_->done) return {};
                }
                probeThread_.join();
            }
            Settings settings = SiblingSettings("QUILLAN probe");
            settings.emplace_back("connect_timeout", "2");
            Params p;
            std::string lock =
                "SELECT 1 FROM " + Qualified(table) + " WHERE " + AddressWhere(address, p) + " FOR UPDATE";
            auto probe = std::make_shared<Probe>();
            probeThread_ = std::thread([probe, settings = std::move(settings), lock = std::move(lock), p = std::move(p)] {
                RunProbe(*probe, settings, lock, p);
            });
            probe_ = probe;
            // Stopped however the lookup ends; a probe that asked for the lock ends within moments
            // and is waited for that long, one still logging on ends by itself later.
            struct StopProbe {
                Probe& probe;
                ~StopProbe() {
                    probe.Stop();
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                    for (;;) {
                        {
                            std::lock_guard<std::mutex> guard(probe.mutex);
                            if (probe.done || probe.pid == 0) return;
                        }
                        if (std::chrono::steady_clock::now() >= until) return;
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                }
            } stopProbe{*probe};

            std::string holder;
            while (std::chrono::steady_clock::now() < deadline) {
                int pid = 0;
                {
                    std::lock_guard<std::mutex> guard(probe->mutex);
                    if (probe->done) return {};
                    pid = probe->pid;
                }
                if (pid != 0) {
                    Params q;
                    Result r = main_.UnderSavepoint([&] {
                        // (LockRow began the transaction these savepoints live in.)
                        return Run("WITH RECURSIVE queue(pid, depth) AS ("
                                   " SELECT b, 1 FROM unnest(pg_catalog.pg_blocking_pids(" + q.Ref(std::to_string(pid)) +
                                       "::int4)) b"
                                   " UNION ALL SELECT b, depth + 1 FROM queue,"
                                   " unnest(pg_catalog.pg_blocking_pids(queue.pid)) b WHERE depth < 16)"
                                   " SELECT pid::text FROM queue"
                                   " WHERE cardinality(pg_catalog.pg_blocking_pids(pid)) = 0 LIMIT 1",
                                   &q);
                    });
                    if (PQntuples(r.get()) > 0) {
                        holder = Field(r.get(), 0, 0);
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (holder.empty()) return {};
            Params q;
            Result r = main_.UnderSavepoint([&] {
                // A transaction keeps its first look at the list of sessions: a fresh one.
                Run("SELECT pg_catalog.pg_stat_clear_snapshot()");
                return Run("SELECT usename, application_name, host(client_addr), to_char(xact_start, 'HH24:MI') "
                           "FROM pg_catalog.pg_stat_activity WHERE pid = " + q.Ref(holder) + "::int4",
                           &q);
            });
            if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return {};
            std::string where;
            for (int c : {1, 2}) {
                const std::string part = PQgetisnull(r.get(), 0, c) ? std::string() : Field(r.get(), 0, c);
                if (!part.empty()) where += (where.empty() ? "" : "、") + part;
            }
            const std::string user = win32::Utf8ToAnsi(Field(r.get(), 0, 0));
            const std::string since = PQgetisnull(r.get(), 0, 3) ? std::string() : Field(r.get(), 0, 3);
            if (since.empty())
                return where.empty() ? std::string() : texts::Format(texts::kLockHeldBySessionSinceUnknown, user,
                                                                     win32::Utf8ToAnsi(where));
            return where.empty() ? texts::Format(texts::kLockHeldBySessionPlain, user, since)
                                 : texts::Format(texts::kLockHeldBySession, user, win32::Utf8ToAnsi(where), since);
        } catch (...) {
            // Finding the holder is a courtesy: the lock message says what matters without it.
            return {};
        }
    }

    bool Alive() const { return main_.Alive(); }
    void CheckAlive() const { main_.CheckAlive(); }
    [[noreturn]] void Raise(const PGresult* r, const std::string& statement = {}) const {
        main_.Raise(r, statement);
    }
    Result Run(const std::string& sql, const Params* params = nullptr, int resultFormat = 0) {
        return main_.Run(sql, params, resultFormat);
    }

    [[noreturn]] static void RaiseVanished() {
        throw EOracleError(0, texts::Format(texts::kRowVanished));
    }

    // Runs `work` so that its failure inside an open transaction leaves the transaction usable.
    // Inside an apply the apply's own savepoint does that for the whole write.
    template <class F>
    auto Guarded(F&& work) -> decltype(work()) {
        if (applying_ || !InTransaction()) return work();
        return main_.UnderSavepoint(std::forward<F>(work));
    }

    bool BeginIfIdle() {
        if (InTransaction()) return false;
        Run("BEGIN");
        ++transaction_;
        return true;
    }

    // Where a row locked in this transaction lives now.
    std::string Resolve(const std::string& table, const std::string& rowId) const {
        auto it = moved_.find({table, rowId});
        return it == moved_.end() ? rowId : it->second;
    }

    // The condition that names the row at `address` ("tableoid:ctid"), its values bound in `p`.
    static std::string AddressWhere(const std::string& address, Params& p) {
        const std::size_t colon = address.find(':');
        if (colon == std::string::npos) RaiseVanished();
        return "tableoid = " + p.Ref(address.substr(0, colon)) + "::oid AND ctid = " + p.Ref(address.substr(colon + 1)) +
               "::tid";
    }

    // The address of the newest version of the row at `address` (itself when it did not move),
    // looked up in the table or partition that holds it.
    std::string Newest(const std::string& address) {
        const std::size_t colon = address.find(':');
        if (colon == std::string::npos) return address;
        return Guarded([&] {
            Params p;
            Result r = Run("SELECT pg_catalog.currtid2(" + p.Ref(address.substr(0, colon)) + "::oid::regclass::text, " +
                               p.Ref(address.substr(colon + 1)) + "::tid)",
                           &p);
            return PQntuples(r.get()) ? address.substr(0, colon + 1) + Field(r.get(), 0, 0) : address;
        });
    }

    // Both sessions: results are read on the second one.
    void Interrupt() noexcept override {
        char why[256];
        if (cancel_) PQcancel(cancel_.get(), why, sizeof why);
        std::lock_guard<std::mutex> guard(cancelMutex_);
        if (readerCancel_) PQcancel(readerCancel_.get(), why, sizeof why);
    }

    std::unique_ptr<ViewDialect> DialectFor(const std::string& /*source*/) override {
        return std::make_unique<PgDialect>(utf8Server_, utf8Server_ && PQserverVersion(main_.Handle()) >= 130000);
    }

    std::int64_t QueryCount(const std::string& sql, const std::vector<Value>& binds) override {
        CheckAlive();
        const Params params = ParamsOf(binds);
        Result r = Run(sql, &params);
        return std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10);
    }

    // The bytes a BLOB read takes slices of: a text column's in UTF-8.
    static std::string SliceRef(const std::string& column, bool text) {
        return text ? "convert_to(" + QuoteIdent(column) + ", 'UTF8')" : QuoteIdent(column);
    }

    std::string LengthOf(const std::string& ref, bool text) const {
        if (text && !utf8Server_) return "octet_length(convert_to(" + ref + ", 'UTF8'))";
        return "octet_length(" + ref + ")";
    }

    std::string Qualified(const std::string& table) const {
        auto it = qualified_.find(table);
        return it == qualified_.end() ? QuoteIdent(table) : it->second;
    }

    // The type of a column of a table, asked of the server once per table. A domain counts as the
    // type it stands for (through domains over domains), as in the server's result descriptions:
    // whether a content goes in and comes out as bytes or as text is decided by that, and a domain
    // over bytea takes bytes.
    Oid TypeOf(const std::string& table, const std::string& column) { return ColumnTypeOf(table, column).base; }

    struct ColumnType {
        Oid base = 0;
        std::string baseName;  // the base type as SQL names it, without a modifier ("bpchar", not char(1))
    };
    const ColumnType& ColumnTypeOf(const std::string& table, const std::string& column) {
        auto& types = columnTypes_[table];
        if (types.empty()) {
            Guarded([&] {
                Params p;
                Result r = Run("WITH RECURSIVE c (name, type) AS (SELECT attname, atttypid "
                                   "FROM pg_catalog.pg_attribute WHERE attrelid = " + p.Ref(Qualified(table)) +
                                   "::regclass AND attnum > 0 AND NOT attisdropped "
                                   "UNION ALL SELECT c.name, t.typbasetype FROM c JOIN pg_catalog.pg_type t "
                                   "ON t.oid = c.type AND t.typtype = 'd') "
                                   "SELECT c.name, c.type, pg_catalog.format_type(c.type, -1) FROM c "
                                   "JOIN pg_catalog.pg_type t ON t.oid = c.type WHERE t.typtype <> 'd'",
                               &p);
                for (int i = 0; i < PQntuples(r.get()); ++i)
                    types[Field(r.get(), i, 0)] = {
                        static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), i, 1), nullptr, 10)), Field(r.get(), i, 2)};
            });
        }
        static const ColumnType unknown;
        auto it = types.find(column);
        return it == types.end() ? unknown : it->second;
    }

    // The value expressions of a write, in order. Large BLOB contents go to a temporary staging
    // table first, chunk by chunk, so that no more than one chunk is held on this side.
    std::vector<std::string> Expressions(const std::string& table, const ColumnValues& values, Params& p) {
        std::vector<std::string> exprs;
        std::vector<const BlobContent*> staged;
        for (const auto& [column, v] : values) {
            if (IsNullValue(v)) {
                exprs.push_back("NULL");
            } else if (auto n = std::get_if<std::int64_t>(&v)) {
                exprs.push_back(p.Ref(std::to_string(*n)));
            } else if (auto d = std::get_if<double>(&v)) {
                char text[40];
                std::snprintf(text, sizeof text, "%.17g", *d);
                exprs.push_back(p.Ref(std::string(text)));
            } else if (auto t = std::get_if<std::string>(&v)) {
                exprs.push_back(p.Ref(*t));
            } else if (auto b = std::get_if<BlobPtr>(&v)) {
                const bool bytea = TypeOf(table, column) == pg::kByteaOid;
                if (!Staged(**b)) {
                    exprs.push_back(bytea ? p.RefContent((*b)->ReadAll(), pg::kByteaOid, 1)
                                          : p.RefContent((*b)->ReadAll()));
                } else {
                    staged.push_back(b->get());
                    const std::string slot = "(SELECT v FROM " + std::string(kStageTable) +
                                             " WHERE n = " + std::to_string(staged.size()) + ")";
                    exprs.push_back(bytea ? slot : "convert_from(" + slot + ", 'UTF8')");
                }
            } else {
                throw EOracleError(0, "internal: unchanged BLOB written");
            }
        }
        if (!staged.empty()) Stage(staged);
        return exprs;
    }

    // A content too large to bind whole goes through the staging table.
    static bool Staged(const BlobContent& blob) { return blob.Size() > BlobContent::kMemoryThreshold; }

    void Stage(const std::vector<const BlobContent*>& blobs) {
        Run("CREATE TEMP TABLE IF NOT EXISTS quillan_blob_stage (n integer, v bytea) ON COMMIT DELETE ROWS");
        Run("TRUNCATE " + std::string(kStageTable));
        std::vector<std::vector<CopyField>> rows;
        for (std::size_t k = 0; k < blobs.size(); ++k)
            rows.push_back({{Int4(static_cast<std::uint32_t>(k + 1)), nullptr}, {std::nullopt, blobs[k]}});
        CopyIn("COPY " + std::string(kStageTable) + " (n, v) FROM STDIN (FORMAT binary)", rows);
    }

    // A field of a row sent by binary COPY: the bytes of its binary form, null, or a content
    // streamed in chunks.
    struct CopyField {
        std::optional<std::string> bytes;
        const BlobContent* content = nullptr;
    };

    static std::string Int4(std::uint32_t v) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
        return bytes;
    }

    // Runs `copy`, a COPY … FROM STDIN (FORMAT binary), with `rows`. The binary form takes the
    // bytes as they are: no hex text twice their size to encode here and decode there. Contents
    // go in chunks, each counted as written; no more than one chunk is held on this side.
    Result CopyIn(const std::string& copy, const std::vector<std::vector<CopyField>>& rows) {
        Run(copy);
        std::string failure;
        auto put = [&](const char* data, std::size_t length) {
            if (failure.empty() &&
                PQputCopyData(main_.Handle(), data, static_cast<int>(length)) != 1)
                failure = PQerrorMessage(main_.Handle());
        };
        std::string frame("PGCOPY\n\xff\r\n\0", 11);
        frame += Int4(0);  // flags
        frame += Int4(0);  // header extension
        std::vector<char> chunk(kCopyChunk);
        std::exception_ptr cancelled;
        for (std::size_t k = 0; k < rows.size() && failure.empty(); ++k) {
            // A row: the number of its fields, then each field's length (-1: null) and bytes.
            frame += static_cast<char>(rows[k].size() >> 8);
            frame += static_cast<char>(rows[k].size() & 0xFF);
            for (const CopyField& field : rows[k]) {
                if (!field.content) {
                    frame += field.bytes ? Int4(static_cast<std::uint32_t>(field.bytes->size())) : Int4(0xFFFFFFFF);
                    if (field.bytes) frame += *field.bytes;
                    continue;
                }
                frame += Int4(static_cast<std::uint32_t>(field.content->Size()));
                put(frame.data(), frame.size());
                frame.clear();
                for (std::int64_t off = 0; off < field.content->Size() && failure.empty();) {
                    const std::size_t n = field.content->Read(off, chunk.data(), chunk.size());
                    if (n == 0) break;
                    put(chunk.data(), n);
                    off += static_cast<std::int64_t>(n);
                    try {
                        ReportWritten(static_cast<std::int64_t>(n));
                    } catch (...) {
                        // Cancelled: end the COPY as failed so the connection stays usable, then raise.
                        cancelled = std::current_exception();
                        failure = "cancelled";
                    }
                }
            }
        }
        frame += "\xff\xff";  // the end of the rows
        put(frame.data(), frame.size());
        if (PQputCopyEnd(main_.Handle(), failure.empty() ? nullptr : "copy failed") != 1 && failure.empty())
            failure = PQerrorMessage(main_.Handle());
        Result last;
        while (Result r{PQgetResult(main_.Handle())}) last = std::move(r);
        if (cancelled) std::rethrow_exception(cancelled);
        if (!failure.empty() && !Alive()) RaiseLost(failure);
        if (!last || PQresultStatus(last.get()) != PGRES_COMMAND_OK) Raise(last.get(), copy);
        return last;
    }

    // A new row with a content too large to bind goes straight into the table by COPY, which
    // streams it: the content is written once, where through the staging table it would be
    // written there, read back and written again. COPY gives no row address, so the row is then
    // found as the newest one this (sub)transaction wrote to the table, by a scan of the table's
    // rows (not of their contents). That is done only where it pays and finds the right row: a
    // plain table whose rows take less room than the content, with no triggers of its own (which
    // could write newer rows to it), no rules (which COPY does not apply), no row-level security
    // (which COPY refuses), no identity column that refuses a value (which COPY would take) and
    // no column of a type without a binary form. Empty when the row goes the staging way instead.
    std::optional<std::string> InsertStraight(const std::string& table, const ColumnValues& values) {
        std::int64_t contents = 0;
        bool large = false;
        for (const auto& [column, v] : values)
            if (auto b = std::get_if<BlobPtr>(&v)) {
                contents += (*b)->Size();
                large = large || Staged(**b);
            }
        if (!large) return std::nullopt;
        {
            Params p;
            Result r = Run("SELECT c.relkind = 'r' AND NOT c.relhasrules AND NOT c.relrowsecurity AND NOT EXISTS "
                           "(SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) "
                           "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type y "
                           "ON y.oid = a.atttypid WHERE a.attrelid = c.oid AND a.attnum > 0 AND (a.attidentity = 'a' "
                           "OR y.typreceive = 0 OR y.typsend = 0)) "
                           "AND pg_catalog.pg_relation_size(c.oid) < " + p.Ref(std::to_string(contents)) +
                               "::int8 FROM pg_catalog.pg_class c WHERE c.oid = " + p.Ref(Qualified(table)) +
                               "::regclass",
                           &p);
            if (PQntuples(r.get()) != 1 || Field(r.get(), 0, 0) != "t") return std::nullopt;
        }
        // The other values in the binary form of their columns' types, converted by the server as
        // an INSERT would convert them: by the base type's input here, then by its binary input
        // with the column's modifier and the domain's checks in the COPY.
        std::vector<CopyField> row(values.size());
        std::vector<std::size_t> converted;
        Params p;
        std::string select;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto& [column, v] = values[i];
            if (IsNullValue(v)) continue;
            if (auto b = std::get_if<BlobPtr>(&v)) {
                row[i].content = b->get();
                continue;
            }
            std::string text;
            if (auto n = std::get_if<std::int64_t>(&v)) {
                text = std::to_string(*n);
            } else if (auto d = std::get_if<double>(&v)) {
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "%.17g", *d);
                text = buffer;
            } else if (auto t = std::get_if<std::string>(&v)) {
                text = *t;
            } else {
                throw EOracleError(0, "internal: unchanged BLOB written");
            }
            const std::string& type = ColumnTypeOf(table, column).baseName;
            if (type.empty()) return std::nullopt;
            select += (select.empty() ? "SELECT " : ", ") + std::string("CAST(") + p.Ref(text) + " AS " + type + ")";
            converted.push_back(i);
        }
        if (!converted.empty()) {
            Result r = Run(select, &p, 1);
            for (std::size_t k = 0; k < converted.size(); ++k) {
                const int column = static_cast<int>(k);
                if (!PQgetisnull(r.get(), 0, column)) row[converted[k]].bytes = Field(r.get(), 0, column);
            }
        }
        // The transaction (or savepoint) this runs in, as its rows' xmin: a row of its own in the
        // staging table makes the server name it.
        Run("CREATE TEMP TABLE IF NOT EXISTS quillan_blob_stage (n integer, v bytea) ON COMMIT DELETE ROWS");
        const std::string writer =
            Field(Run("INSERT INTO " + std::string(kStageTable) + " (n) VALUES (0) RETURNING xmin").get(), 0, 0);

        std::string copy = "COPY " + Qualified(table) + " (";
        for (std::size_t i = 0; i < values.size(); ++i) copy += (i ? ", " : "") + QuoteIdent(values[i].first);
        Result done = CopyIn(copy + ") FROM STDIN (FORMAT binary)", {row});
        ownWrites_ = true;
        RequireOneRowChanged(std::strtoll(PQcmdTuples(done.get()), nullptr, 10), win32::Utf8ToAnsi(table), true);
        Params q;
        return Written(table, Run("SELECT tableoid, ctid FROM ONLY " + Qualified(table) + " WHERE xmin = " +
                                      q.Ref(writer) + "::xid ORDER BY cmin::text::int8 DESC LIMIT 1",
                                  &q));
    }

    // "INSERT … RETURNING tableoid, ctid" and then `returning`, for `rows` (which fill the same
    // columns; one row when it fills none), bound in `p`.
    std::string InsertStatement(const std::string& table, std::span<const ColumnValues> rows, Params& p,
                                const std::string& returning) {
        std::string sql = "INSERT INTO " + Qualified(table);
        const ColumnValues& first = rows.front();
        if (first.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            sql += " (";
            for (std::size_t i = 0; i < first.size(); ++i) sql += (i ? ", " : "") + QuoteIdent(first[i].first);
            sql += ") VALUES ";
            for (std::size_t k = 0; k < rows.size(); ++k) {
                const std::vector<std::string> exprs = Expressions(table, rows[k], p);
                sql += k ? ", (" : "(";
                for (std::size_t i = 0; i < exprs.size(); ++i) sql += (i ? ", " : "") + exprs[i];
                sql += ")";
            }
        }
        return sql + " RETURNING tableoid, ctid" + (returning.empty() ? "" : ", " + returning);
    }

    static bool SameColumns(const ColumnValues& a, const ColumnValues& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return x.first == y.first; });
    }

    // The bytes of the contents a row binds.
    static std::int64_t ContentSize(const ColumnValues& row) {
        std::int64_t bytes = 0;
        for (const auto& [column, v] : row)
            if (auto b = std::get_if<BlobPtr>(&v)) bytes += (*b)->Size();
        return bytes;
    }

    // What ReadRow selects of a row: the listed columns of `table`, BLOBs as their sizes.
    struct ReadBack {
        ReadBack() = default;
        ReadBack(const PgConnection& c, const std::string& table, const std::vector<ColumnDesc>& columns)
            : columns(&columns) {
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const ColumnDesc& d = columns[i];
                if (d.column.empty() || d.table != table) continue;
                const std::string ref = QuoteIdent(d.column);
                list += which.empty() ? "" : ", ";
                list += IsBlobFamily(d.type) ? c.LengthOf(ref, d.type == ftMemo) : ref;
                which.push_back(i);
            }
        }
        // The values of row `row` of `r`, whose columns from `first` on are those of `list`.
        void Take(const PGresult* r, int row, std::vector<Value>& values, int first = 0) const {
            values.resize(columns->size());
            for (std::size_t k = 0; k < which.size(); ++k) {
                const ColumnDesc& d = (*columns)[which[k]];
                const ReadColumn how{d.type, IsBlobFamily(d.type) ? ReadColumn::Length : ReadColumn::Value};
                values[which[k]] = ReadValue(r, row, first + static_cast<int>(k), how);
            }
        }

        const std::vector<ColumnDesc>* columns = nullptr;
        std::string list;
        std::vector<std::size_t> which;
    };

    // The new row address a write of one row returned ("RETURNING tableoid, ctid").
    std::string Written(const std::string& table, Result r) {
        ownWrites_ = true;
        RequireOneRowChanged(PQntuples(r.get()), win32::Utf8ToAnsi(table), true);
        return RowAddress(r.get(), 0, 0, 1);
    }

    // Works out on `link` what `sql` yields and the statement its cursor runs.
    CursorPlan Plan(const Link& link, const std::string& sql, const RowView& view);

    // The kind of relation a query over one table reads (pg_class.relkind: 'r' a table, 'v' a
    // view, 'm' a materialized view, ...) and its name; kind 0 when the source is not one
    // relation the server knows by that name.
    struct SourceKind {
        char kind = 0;
        std::string name;
    };
    static SourceKind KindOfSource(const Link& link, const FromParts& from) {
        const std::string name = from.ok ? pg::RelationName(from.source) : std::string();
        if (name.empty()) return {};
        Params p;
        Result r = link.Run("SELECT c.relkind, c.relname FROM pg_catalog.pg_class c "
                            "WHERE c.oid = pg_catalog.to_regclass(" + p.Ref(name) + ")",
                            &p);
        if (PQntuples(r.get()) != 1) return {};
        return {Field(r.get(), 0, 0).front(), Field(r.get(), 0, 1)};
    }

    Link main_;  // where rows are locked and written, and every transaction of the program runs
    std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> cancel_;  // stops main_'s statement from any thread
    std::unique_ptr<Reader> reader_;
    std::mutex cancelMutex_;  // guards readerCancel_, which another thread may use
    std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> readerCancel_{nullptr, &PQfreeCancel};
    std::string searchPath_;
    std::string identity_;
    bool utf8Server_ = true;
    bool applying_ = false;
    bool beganTransaction_ = false;
    bool ownWrites_ = false;  // the open transaction holds writes that others do not see yet
    bool ownWritesBeforeApply_ = false;
    unsigned transaction_ = 0;  // counts the transactions this connection began
    unsigned cursorCount_ = 0;
    std::map<std::pair<std::string, std::string>, std::string> moved_;  // (table, old) -> where it is now
    std::map<std::string, std::string> qualified_;                  // table -> "schema"."table"
    std::map<std::string, std::map<std::string, ColumnType>> columnTypes_;  // table -> column -> type
    std::shared_ptr<Probe> probe_;  // the last one
    std::thread probeThread_;
};

CursorPlan PgConnection::Plan(const Link& link, const std::string& sql, const RowView& view) {
    // The window's "rowid" is the row address.
    const SelectParts parts = SplitSelect(sql);
    std::vector<std::string> items = parts.items;
    // A view has no row addresses, and neither a view nor a materialized view takes writes: such a
    // source opens read-only and says why; a view's rows come without addresses.
    std::string readOnlyWhy;
    bool addressDropped = false;
    if (const auto rowIdAt = std::find_if(items.begin(), items.end(), IsRowIdItem); rowIdAt != items.end()) {
        const SourceKind source = KindOfSource(link, SplitFrom(parts.fromRest));
        if (source.kind == 'v' || source.kind == 'm') {
            readOnlyWhy = texts::Format(texts::kViewReadOnly, win32::Utf8ToAnsi(source.name));
            if (source.kind == 'v') {
                items.erase(rowIdAt);
                addressDropped = true;
            }
        }
    }
    int rowIdItem = -1;
    std::string tableOidItem;  // selected after everything else, where the row id is asked for
    for (std::size_t k = 0; parts.ok && k < items.size(); ++k)
        if (IsRowIdItem(items[k])) {
            if (rowIdItem < 0) {
                rowIdItem = static_cast<int>(k);
                tableOidItem = pg::RowIdToCtid(items[k]);
                tableOidItem.replace(tableOidItem.size() - 4, 4, "tableoid");
            }
            items[k] = pg::RowIdToCtid(items[k]);
        }
    auto build = [&](const std::vector<std::string>& list) {
        std::string text = "select ";
        for (std::size_t k = 0; k < list.size(); ++k) text += (k ? ", " : "") + list[k];
        if (!tableOidItem.empty()) text += ", " + tableOidItem;
        return pg::ProvideUserTables(text + " from" + parts.fromRest);
    };
    const std::string query = rowIdItem >= 0 || addressDropped ? build(items) : pg::ProvideUserTables(sql);

    // What the statement yields, without running it.
    Result prepared(PQprepare(link.Handle(), "", query.c_str(), 0, nullptr));
    if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        link.Raise(prepared.get(), query);
    Result desc(PQdescribePrepared(link.Handle(), ""));
    if (!desc || PQresultStatus(desc.get()) != PGRES_COMMAND_OK) link.Raise(desc.get(), query);
    // The columns of the statement as written: without the tableoid put after them.
    const int n = PQnfields(desc.get()) - (tableOidItem.empty() ? 0 : 1);

    // Which result columns each select-list item yields (one "*" can be measured).
    std::vector<int> itemFirst, itemWidth;
    bool widthsKnown = parts.ok;
    if (parts.ok) {
        int stars = 0, plain = 0;
        for (const auto& item : items) (IsStarItem(item) ? stars : plain)++;
        int at = 0;
        for (const auto& item : items) {
            const int w = IsStarItem(item) ? (stars == 1 ? n - plain : -1) : 1;
            if (w < 0) widthsKnown = false;
            itemFirst.push_back(at);
            itemWidth.push_back(w);
            at += std::max(w, 0);
        }
        if (at != n) widthsKnown = false;
    }
    int rowIdPos = -1;
    Oid tableOid = 0;
    if (rowIdItem >= 0 && (widthsKnown || std::none_of(items.begin(), items.begin() + rowIdItem, IsStarItem))) {
        const int pos = itemFirst[static_cast<std::size_t>(rowIdItem)];
        if (pos < n && PQftype(desc.get(), pos) == pg::kTidOid && PQftable(desc.get(), pos) != 0 &&
            PQftype(desc.get(), n) == pg::kOidOid) {
            rowIdPos = pos;
            tableOid = PQftable(desc.get(), pos);
        }
    }

    // Names, NOT NULL and the values the database fills itself (identities, defaults, generated
    // columns) of the source columns, from the catalog.
    struct Source {
        std::string schema, table, column;
        bool notNull = false, generated = false;
        bool plainTable = false;  // neither partitioned nor inherited from: its rows have one tableoid
    };
    std::map<std::pair<Oid, int>, Source> sources;
    {
        std::string rels = "{", nums = "{";
        auto add = [&](Oid rel, int num) {
            rels += (rels.size() > 1 ? "," : "") + std::to_string(rel);
            nums += (nums.size() > 1 ? "," : "") + std::to_string(num);
        };
        if (tableOid) add(tableOid, -1);  // ctid: names the table itself
        for (int i = 0; i < n; ++i)
            if (PQftable(desc.get(), i) != 0 && PQftablecol(desc.get(), i) > 0)
                add(PQftable(desc.get(), i), PQftablecol(desc.get(), i));
        if (rels.size() > 1) {
            Params p;
            const std::string lookup =
                "SELECT a.attrelid, a.attnum, n.nspname, c.relname, a.attname, a.attnotnull, "
                "a.attidentity <> '' OR a.attgenerated <> '' OR d.adbin IS NOT NULL, "
                "c.relkind = 'r' AND NOT c.relhassubclass "
                "FROM unnest(" + p.Ref(rels + "}") + "::oid[], " + p.Ref(nums + "}") + "::int2[]) AS u(rel, num) "
                "JOIN pg_catalog.pg_attribute a ON a.attrelid = u.rel AND a.attnum = u.num "
                "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum";
            Result r = link.Run(lookup, &p);
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                const auto rel = static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
                const int num = std::atoi(PQgetvalue(r.get(), i, 1));
                sources[{rel, num}] = Source{Field(r.get(), i, 2), Field(r.get(), i, 3), Field(r.get(), i, 4),
                                             Field(r.get(), i, 5) == "t", Field(r.get(), i, 6) == "t",
                                             Field(r.get(), i, 7) == "t"};
            }
        }
    }
    std::string table;
    bool plainTable = false;
    if (rowIdPos >= 0) {
        auto it = sources.find({tableOid, -1});
        if (it == sources.end()) {
            rowIdPos = -1;
        } else {
            table = it->second.table;
            plainTable = it->second.plainTable;
            qualified_[table] = QuoteIdent(it->second.schema) + "." + QuoteIdent(table);
            columnTypes_.erase(table);
        }
    }

    std::vector<ColumnDesc> columns;
    std::vector<ReadColumn> read;
    std::vector<int> columnOfPos(static_cast<std::size_t>(n), -1);
    bool anyBlob = false;
    for (int i = 0; i < n; ++i) {
        if (i == rowIdPos) continue;
        ColumnDesc c;
        c.name = PQfname(desc.get(), i);
        c.type = pg::FieldTypeOf(PQftype(desc.get(), i), PQfmod(desc.get(), i), c.size);
        auto it = sources.find({PQftable(desc.get(), i), PQftablecol(desc.get(), i)});
        if (it != sources.end()) {
            c.table = it->second.table;
            c.column = it->second.column;
            c.notNull = PQftable(desc.get(), i) == tableOid && it->second.notNull && !it->second.generated;
        }
        anyBlob = anyBlob || IsBlobFamily(c.type);
        columnOfPos[static_cast<std::size_t>(i)] = static_cast<int>(columns.size());
        read.push_back({c.type, IsBlobFamily(c.type) ? ReadColumn::Content : ReadColumn::Value});
        columns.push_back(std::move(c));
    }

    // BLOB contents stay on the server: the cursor selects their length instead.
    std::string run = query;
    std::vector<std::string> runItems = items;
    if (anyBlob && widthsKnown) {
        std::vector<std::string> list;
        std::set<std::string> starNames;
        bool ok = true;
        for (std::size_t k = 0; k < items.size() && ok; ++k) {
            const std::string& item = items[k];
            if (!IsStarItem(item)) {
                const int c = columnOfPos[static_cast<std::size_t>(itemFirst[k])];
                const bool blob = c >= 0 && IsBlobFamily(columns[static_cast<std::size_t>(c)].type);
                if (blob && IsPlainColumnItem(item)) {
                    list.push_back(LengthOf(item, columns[static_cast<std::size_t>(c)].type == ftMemo) + " AS " +
                                   QuoteIdent(columns[static_cast<std::size_t>(c)].name));
                    read[static_cast<std::size_t>(c)].fetch = ReadColumn::Length;
                } else {
                    list.push_back(item);
                }
                continue;
            }
            const std::string qualifier = item.substr(0, item.size() - 1);
            for (int j = 0; j < itemWidth[k]; ++j) {
                const int pos = itemFirst[k] + j;
                const std::string name = PQfname(desc.get(), pos);
                // Unqualified names of a star over several tables could be ambiguous.
                if (qualifier.empty() && !starNames.insert(name).second) ok = false;
                const int c = columnOfPos[static_cast<std::size_t>(pos)];
                const std::string ref = qualifier + QuoteIdent(name);
                if (c >= 0 && IsBlobFamily(columns[static_cast<std::size_t>(c)].type)) {
                    list.push_back(LengthOf(ref, columns[static_cast<std::size_t>(c)].type == ftMemo) + " AS " +
                                   QuoteIdent(name));
                    read[static_cast<std::size_t>(c)].fetch = ReadColumn::Length;
                } else {
                    list.push_back(ref);
                }
            }
        }
        if (ok) {
            run = build(list);
            runItems = std::move(list);
        } else {
            for (auto& r : read) r.fetch = IsBlobFamily(r.type) ? ReadColumn::Content : ReadColumn::Value;
        }
    }

    Params params;
    if (view.Shaped()) {
        // Sorted or filtered: the first page with a limit, the rest after its last row.
        const FromParts from = SplitFrom(parts.fromRest);
        if (rowIdPos < 0 || !from.ok) throw EDatabaseError(texts::Format(texts::kViewNeedsOneTable));
        const ViewClauses clauses = BuildViewClauses(view, columns, *DialectFor(from.source));
        runItems.push_back(tableOidItem);
        run = ViewSelect(runItems, from, clauses, view.limit > 0 ? "LIMIT " + std::to_string(view.limit) : "");
        params = ParamsOf(clauses.binds);
    }
    // One table read whole is scanned from its first block to its last (synchronised scans are
    // off): in the order of its rows' addresses, as long as they all have the same tableoid.
    const FromParts from = SplitFrom(parts.fromRest);
    const bool inAddressOrder = !view.Shaped() && plainTable && from.ok && from.condition.empty();
    return CursorPlan{run,   std::move(params), std::move(columns), std::move(read), rowIdPos, !tableOidItem.empty(),
                      table, inAddressOrder, std::move(readOnlyWhy)};
}

bool PgCursor::Step(std::string& rowId, std::vector<Value>& values) {
    while (true) {
        if (batch_ && at_ < PQntuples(batch_.get())) {
            const int row = at_++;
            rowId.clear();
            values.clear();
            const int width = PQnfields(batch_.get()) - (plan_.tableOidLast ? 1 : 0);
            for (int i = 0, c = 0; i < width; ++i) {
                if (i == plan_.rowIdPos) {
                    rowId = RowAddress(batch_.get(), row, width, i);
                    continue;
                }
                values.push_back(
                    ReadValue(batch_.get(), row, i, plan_.read[static_cast<std::size_t>(c++)]));
            }
            return true;
        }
        batch_.reset();
        // A result that ended early says why each time, rather than looking complete.
        if (failure_) std::rethrow_exception(failure_);
        if (!serverOpen_) return false;
        if (!host_) throw EOracleError(0, texts::Format(texts::kPostgresCursorClosed));
        try {
            batch_ = host_->Fetch(*this);
        } catch (const Exception&) {
            // The server cannot go on with a result whose fetch failed: its copy goes now.
            failure_ = std::current_exception();
            try {
                host_->Close(*this);
            } catch (const Exception&) {
                // The session is lost as well; the error to show is the fetch's.
            }
            throw;
        }
        at_ = 0;
        // The last batch: the server's copy of the result can go now.
        if (PQntuples(batch_.get()) < kFetchRows) host_->Close(*this);
    }
}

std::size_t PgBlobReader::Read(std::int64_t offset, char* buffer, std::size_t length) {
    if (offset < 0 || offset >= size_) return 0;
    if (windowAt_ < 0 || offset < windowAt_ || offset >= windowAt_ + static_cast<std::int64_t>(window_.size())) {
        // Bigger windows than the caller's chunks: each slice costs the server a look at the value.
        window_ = owner_->ReadSlice(table_, column_, text_, rowId_, offset, std::min(kReadWindow, size_ - offset));
        windowAt_ = offset;
        if (window_.empty()) return 0;
    }
    const auto from = static_cast<std::size_t>(offset - windowAt_);
    const std::size_t n = std::min(length, window_.size() - from);
    std::copy_n(window_.data() + from, n, buffer);
    return n;
}

}  // namespace

std::unique_ptr<Connection> OpenPostgresConnection(const ConnectParams& params) {
    return std::make_unique<PgConnection>(params);
}

}  // namespace data
