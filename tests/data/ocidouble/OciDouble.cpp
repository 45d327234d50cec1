// A stand-in for the Oracle client library, for tests on machines without Oracle: a shared library
// that exports the OCI functions the driver uses, with the behaviour Oracle documents for them,
// over a SQLite file. The connect string of a logon is the file's path.
//
// What it answers as Oracle does:
// - transactions: implicit, ended by OCITransCommit/OCITransRollback and committed at log-off;
//   savepoints, rolling back to one releasing the row locks taken after it;
// - row locks of SELECT ... FOR UPDATE NOWAIT and of DML, held per session until the transaction
//   ends, refused to other sessions with ORA-00054 (a lock the session holds is granted again);
//   SELECT ... FOR UPDATE WAIT n waits up to n seconds for them (ORA-30006 when the time is up),
//   showing the session it waits for as its BLOCKING_SESSION; OCIBreak from another thread ends
//   the wait (ORA-01013);
// - V$SESSION (SID, USERNAME, OSUSER, MACHINE, PROGRAM, MODULE, TADDR, BLOCKING_SESSION) and
//   V$TRANSACTION (ADDR, START_DATE) of every open session, readable only by a user granted them
//   (QuillanOciDoubleGrant, for tests; anyone else gets ORA-00942 as from a server where the
//   user lacks SELECT_CATALOG_ROLE); the module set through OCI_ATTR_MODULE on the user session
//   handle reaches V$SESSION with the next round trip; DUAL and SYS_CONTEXT('USERENV', 'SID');
// - statement-level read consistency: a query's rows are taken when it runs;
// - select-list describe with Oracle's type codes, sizes, precision, scale, nullability and
//   character set form (an INTEGER is NUMBER(38), a ROWID is SQLT_RDD);
// - texts as the session's formats make them: NUMBER as Oracle writes it (".5"), dates in the
//   session's NLS_DATE_FORMAT (DD-MON-RR until the session sets it), CHAR blank-padded, RAW in hex;
//   Shift_JIS texts when NLS_LANG says JA16SJIS and the environment does not ask for AL32UTF8;
// - array fetch answering OCI_NO_DATA with the last, short batch, OCI_ATTR_ROWS_FETCHED;
// - OCI_ATTR_ROWID and OCI_ATTR_ROW_COUNT after DML, OCIRowidToChar;
// - LOB locators from queries: reading what the query saw, and writable only when the query
//   locked the row (SELECT ... FOR UPDATE), else ORA-22920; a write through one fires no trigger;
//   a LOB's content bound as LONG or LONG RAW data in INSERT and UPDATE (the data interface); a
//   RETURNING ... INTO bind is refused (ORA-24369: no data-at-execute callbacks); OCILobRead2 in
//   one piece per call, OCILobWrite2 in one piece or by polling with OCI_NEED_DATA and the piece
//   flags (ORA-24854 out of order, ORA-24811 less than announced, OCI-22923 an empty piece,
//   ORA-03127 for any other call on the service context while a stream is open); a CLOB counted in
//   UCS-2 code units, each write's buffer converted on its own;
// - a value cut short: OCI_SUCCESS_WITH_INFO with the code 1406 in its row (ORA-01406 without an
//   indicator); OCIDefineByPos2, and no OCIDefineByPos buffer beyond UB2MAXVAL;
// - no fetch without defines (ORA-24374), no DML with iters 0 (ORA-24333), no bind over 4000
//   bytes after a LONG one (ORA-24816), no object type or BOOLEAN as text (ORA-00932);
// - LONG's own rules: no more than 4000 bytes bound to both the LONG column and a LOB column of
//   one INSERT or UPDATE (ORA-22295), no LONG column as a function's argument in a query
//   (DBMS_LOB.GETLENGTH, LOWER, INSTR, ...: ORA-00997), no BLOB column as the argument of a
//   character function (LOWER, UPPER, INSTR: ORA-00932), and no
//   statement on a table of the file with two LONG or LONG RAW columns, which no server creates
//   (ORA-01754);
// - a companion library (libclntshcore.so) that it needs from its own folder, as the client does;
// - LONG and LONG RAW whole through SQLT_LVC/SQLT_LVB defines;
// - BFILEs, kept as the path of a file on this machine: length, open, read, close;
// - OCIErrorGet with "ORA-nnnnn: ..." texts (ORA-00001, 00054, 00904, 00942, 01005, 01017, 01400,
//   01406, 12154, ...);
// - a database whose character set is not Unicode (QuillanOciDoubleDatabaseCharset, for tests:
//   WE8ISO8859P1): text bound, defined or moved through a LOB locator in the implicit form passes
//   through it, a character it lacks becoming '¿' without an error (NLS_NCHAR_CONV_EXCP is FALSE
//   by default); NCHAR, NVARCHAR2 and NCLOB columns keep every character only when the bind, the
//   define or the LOB call says SQLCS_NCHAR;
// - USER_VIEWS (VIEW_NAME) of the file's views;
// - USER_TABLES and USER_TAB_COLUMNS (with IDENTITY_COLUMN and DEFAULT_LENGTH) as views of the
//   file's tables;
// - a server that goes away (QuillanOciDoubleSever, for tests): ORA-03113, then ORA-03114; a
//   slow logon (QuillanOciDoubleLogonDelay).
// Anything it does not implement fails with ORA-03001 naming what.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <iconv.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/data/drivers/oracle/Oci.h"

using namespace oci;

namespace {

constexpr ub4 kDtypeParam = OCI_DTYPE_PARAM;
constexpr ub2 kSqltInt = 3;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Position of a keyword (upper case) as a whole word outside quotes, or npos.
std::size_t FindWord(const std::string& sql, const std::string& word, std::size_t from = 0) {
    const std::string up = Upper(sql);
    char quote = 0;
    for (std::size_t i = from; i < up.size(); ++i) {
        const char c = up[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (up.compare(i, word.size(), word) == 0) {
            const bool before = i == 0 || !(std::isalnum(static_cast<unsigned char>(up[i - 1])) ||
                                            up[i - 1] == '_');
            const std::size_t e = i + word.size();
            const bool after = e >= up.size() ||
                               !(std::isalnum(static_cast<unsigned char>(up[e])) || up[e] == '_');
            if (before && after) return i;
        }
    }
    return std::string::npos;
}

bool StartsWithWord(const std::string& sql, const char* word) {
    return FindWord(Trim(sql), word) == 0;
}

// The table name after `keyword` (INTO, UPDATE, FROM), without quotes.
std::string TableAfter(const std::string& sql, const char* keyword) {
    std::size_t i = FindWord(sql, keyword);
    if (i == std::string::npos) return {};
    i += std::strlen(keyword);
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    std::string name;
    if (i < sql.size() && sql[i] == '"') {
        const std::size_t e = sql.find('"', i + 1);
        return sql.substr(i + 1, e - i - 1);
    }
    while (i < sql.size() &&
           (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '$'))
        name += sql[i++];
    return Upper(name);
}

// A ROWID's text as Oracle shows one: 18 characters of its base-64 alphabet. The double's row
// number is the last twelve; the first six stand for the data object.
// From the companion library (OciDoubleCore.cpp), which the client needs as Oracle's needs its own.
extern "C" const char* QuillanOciDoubleRowIdDigits();
const char* const kRowIdDigits = QuillanOciDoubleRowIdDigits();

std::string RowIdText(sqlite3_int64 rowid) {
    std::string text(18, 'A');
    auto n = static_cast<std::uint64_t>(rowid);
    for (int i = 17; i >= 6; --i, n >>= 6) text[static_cast<std::size_t>(i)] = kRowIdDigits[n & 63];
    return text;
}

// The row number of a ROWID text; false when the text is none.
bool RowIdNumber(const std::string& text, sqlite3_int64& rowid) {
    if (text.size() != 18 || text.compare(0, 6, "AAAAAA") != 0) return false;
    std::uint64_t n = 0;
    for (std::size_t i = 6; i < 18; ++i) {
        const char* at = std::strchr(kRowIdDigits, text[i]);
        if (!at || !*at) return false;
        n = (n << 6) | static_cast<std::uint64_t>(at - kRowIdDigits);
    }
    rowid = static_cast<sqlite3_int64>(n);
    return true;
}

// Names the select list's row identifiers ROWID: SQLite would name one after the column it
// aliases, and Oracle describes it as ROWID.
std::string NameRowIds(const std::string& sql) {
    const std::size_t select = FindWord(sql, "SELECT");
    const std::size_t from = FindWord(sql, "FROM");
    if (select == std::string::npos || from == std::string::npos || from < select) return sql;
    std::vector<std::string> items;
    int depth = 0;
    std::size_t start = select + 6;
    char quote = 0;
    for (std::size_t i = start; i <= from; ++i) {
        const char c = i < from ? sql[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            items.push_back(sql.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string list;
    for (const std::string& item : items) {
        const std::string up = Upper(Trim(item));
        const bool rowid =
            up == "ROWID" || (up.size() > 6 && up.compare(up.size() - 6, 6, ".ROWID") == 0);
        list += (list.empty() ? " " : ", ") + Trim(item) + (rowid ? " AS \"ROWID\"" : "");
    }
    return sql.substr(0, select + 6) + list + " " + sql.substr(from);
}

struct Error;
struct Session;

// Every handle and descriptor starts with its kind, so that a wrong one is told apart.
struct Object {
    explicit Object(ub4 k) : kind(k) {}
    virtual ~Object() = default;
    ub4 kind;
};

// The client character set: AL32UTF8 when the environment asks for it, otherwise what NLS_LANG
// names (the double knows JA16SJIS besides UTF-8), as the real client does.
struct Environment : Object {
    Environment() : Object(OCI_HTYPE_ENV) {}
    bool shiftJis = false;
};

// What the double needs of the system it runs on: the code page conversion of a Shift_JIS client,
// who and where the client is, and reading the file of a BFILE.
#ifdef _WIN32
std::string Convert(const std::string& text, const char* to, const char* /*from*/) {
    const UINT fromPage = std::strcmp(to, "CP932") == 0 ? CP_UTF8 : 932;
    const UINT toPage = fromPage == CP_UTF8 ? 932 : CP_UTF8;
    if (text.empty()) return text;
    const int wide = MultiByteToWideChar(fromPage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(fromPage, 0, text.data(), static_cast<int>(text.size()), w.data(), wide);
    const int bytes = WideCharToMultiByte(toPage, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(toPage, 0, w.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string OsUser() {
    char name[256] = {};
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? name : "";
}

std::string HostName() {
    char name[256] = {};
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? name : "";
}

std::string ProgramName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

int OpenForReading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
long long ReadAt(int fd, void* buffer, std::size_t length, long long offset) {
    if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    return _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(length, 1u << 30)));
}
void CloseFile(int fd) { _close(fd); }
void LocalTime(std::time_t at, std::tm& local) { localtime_s(&local, &at); }
#else
std::string Convert(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out(text.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string OsUser() {
    const passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

std::string HostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

std::string ProgramName() { return program_invocation_short_name; }

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
long long ReadAt(int fd, void* buffer, std::size_t length, long long offset) {
    return pread(fd, buffer, length, static_cast<off_t>(offset));
}
void CloseFile(int fd) { close(fd); }
void LocalTime(std::time_t at, std::tm& local) { localtime_r(&at, &local); }
#endif

struct Error : Object {
    Error() : Object(OCI_HTYPE_ERROR) {}
    sb4 code = 0;
    std::string text;
    sword Set(sb4 c, const std::string& t) {
        code = c;
        char number[16];
        std::snprintf(number, sizeof number, "ORA-%05d: ", c);
        text = number + t + "\n";
        return OCI_ERROR;
    }
};

// A cell of a query's result, taken when the query ran.
struct Cell {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;
};

struct Column {
    std::string name;
    ub2 type = SQLT_CHR;
    ub2 size = 4000;
    sb2 precision = 0;
    sb1 scale = 0;
    ub2 charSize = 0;
    ub1 nullable = 1;
    ub1 form = SQLCS_IMPLICIT;
    std::string typeName;  // of an object type
    bool rowid = false;
    std::string table, origin;  // where a LOB's content lives
};

struct Param : Object {
    Param() : Object(kDtypeParam) {}
    Column column;
};

struct LobTarget {
    std::string table, column;  // as SQLite names them
    std::string lockTable;      // as the session's row locks name the table
    sqlite3_int64 rowid = 0;
};

// A BFILE column holds, in the double, the path of a file on this machine (Oracle: a directory
// object and a file name).
struct Lob : Object {
    explicit Lob(ub4 k) : Object(k) {}
    ~Lob() override {
        if (fd >= 0) CloseFile(fd);
    }
    int fd = -1;  // an opened BFILE
    bool set = false;
    bool clob = false;
    bool national = false;  // an NCLOB
    std::string snapshot;   // a queried LOB reads what the query saw
    bool writable = false;  // a LOB selected FOR UPDATE writes into its row
    LobTarget target;
    Session* owner = nullptr;
    // A polling write in progress.
    bool streaming = false;
    oraub8 streamAt = 0, streamTotal = 0, streamSent = 0;
    std::string content;
};

struct RowidDesc : Object {
    RowidDesc() : Object(OCI_DTYPE_ROWID) {}
    bool set = false;
    sqlite3_int64 rowid = 0;
};

// Row locks of every session of every file, as the server holds them.
struct Locks {
    std::mutex mutex;
    std::map<std::tuple<std::string, std::string, sqlite3_int64>, Session*> owner;
};
Locks& TheLocks() {
    static Locks locks;
    return locks;
}

struct Session;

// The user session handle of a service context (OCI_ATTR_SESSION).
struct UserSession : Object {
    explicit UserSession(Session* s) : Object(OCI_HTYPE_SESSION), session(s) {}
    Session* session;
};

struct Session : Object {
    Session() : Object(OCI_HTYPE_SVCCTX) {}
    sqlite3* db = nullptr;
    // What V$SESSION shows of it. The module goes to the server with the next round trip.
    int sid = 0;
    std::string user, osUser, machine, program, module;
    std::optional<std::string> pendingModule;
    UserSession userSession{this};
    std::atomic<int> waitingFor{0};              // the session whose row lock it waits for
    std::atomic<bool> breakRequested{false};     // OCIBreak during a call
    std::atomic<long long> transactionStart{0};  // its first row lock; 0 without a transaction
    std::string path;
    bool sqliteTransaction = false;
    bool isoDates = false;     // NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'
    bool shiftJis = false;     // the client's character set
    int severed = 0;           // the server went away: 1 until the client noticed, then 2
    Lob* streaming = nullptr;  // a piecewise LOB write in progress on this service context
    std::string ToClient(const std::string& t) const {
        return shiftJis ? Convert(t, "CP932", "UTF-8") : t;
    }
    std::string FromClient(const std::string& t) const {
        return shiftJis ? Convert(t, "UTF-8", "CP932") : t;
    }

    // Takes the lock of a row; false when another session holds it, whose number goes to
    // `holder`. A transaction begins with its first lock.
    bool Lock(const std::string& table, sqlite3_int64 rowid, int* holder = nullptr) {
        std::lock_guard<std::mutex> guard(TheLocks().mutex);
        auto [it, inserted] = TheLocks().owner.emplace(std::make_tuple(path, table, rowid), this);
        if (inserted) {
            acquired.push_back(it->first);
            if (transactionStart == 0)
                transactionStart = static_cast<long long>(std::time(nullptr));
        }
        if (holder) *holder = it->second->sid;
        return inserted || it->second == this;
    }
    // Locks in the order taken, and the savepoints with how many were taken before each: rolling
    // back to a savepoint releases the locks taken after it.
    std::vector<std::tuple<std::string, std::string, sqlite3_int64>> acquired;
    std::vector<std::pair<std::string, std::size_t>> savepoints;
    void Savepoint(const std::string& name) {
        std::erase_if(savepoints, [&](const auto& sp) { return sp.first == name; });
        savepoints.emplace_back(name, acquired.size());
    }
    bool RollbackTo(const std::string& name) {
        auto it = std::find_if(savepoints.rbegin(), savepoints.rend(),
                               [&](const auto& sp) { return sp.first == name; });
        if (it == savepoints.rend()) return false;
        const std::size_t mark = it->second;
        savepoints.erase(it.base(), savepoints.end());
        std::lock_guard<std::mutex> guard(TheLocks().mutex);
        for (std::size_t k = mark; k < acquired.size(); ++k) TheLocks().owner.erase(acquired[k]);
        acquired.resize(mark);
        return true;
    }
    bool Holds(const std::string& table, sqlite3_int64 rowid) {
        std::lock_guard<std::mutex> guard(TheLocks().mutex);
        auto it = TheLocks().owner.find(std::make_tuple(path, table, rowid));
        return it != TheLocks().owner.end() && it->second == this;
    }
    void ReleaseLocks() {
        std::lock_guard<std::mutex> guard(TheLocks().mutex);
        std::erase_if(TheLocks().owner, [&](const auto& entry) { return entry.second == this; });
        acquired.clear();
        savepoints.clear();
        transactionStart = 0;
    }
    // The end of the transaction: SQLite's and the locks.
    int End(const char* how) {
        int rc = SQLITE_OK;
        if (sqliteTransaction) rc = sqlite3_exec(db, how, nullptr, nullptr, nullptr);
        sqliteTransaction = false;
        ReleaseLocks();
        return rc;
    }
    int Begin() {
        if (sqliteTransaction) return SQLITE_OK;
        const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) sqliteTransaction = true;
        return rc;
    }
};

// Every open session, so that a test can take the server away from under them, and V$SESSION
// lists them.
struct Sessions {
    std::mutex mutex;
    std::set<Session*> open;
    int lastSid = 0;
    // Views granted: (file, user, view).
    std::set<std::tuple<std::string, std::string, std::string>> grants;
    // Files whose database character set is WE8ISO8859P1 rather than AL32UTF8.
    std::set<std::string> latin1;
};
Sessions& TheSessions() {
    static Sessions sessions;
    return sessions;
}

// ORA-03113 for the first call after the server went away, ORA-03114 for every later one.
bool Severed(Session* s, Error* err) {
    if (!s->severed) return false;
    if (s->severed == 1) {
        s->severed = 2;
        err->Set(3113, "end-of-file on communication channel");
    } else {
        err->Set(3114, "not connected to ORACLE");
    }
    return true;
}

// A service context whose piecewise LOB operation has not ended takes no other call (ORA-03127);
// the server that went away answers nothing.
bool Unavailable(Session* s, Error* err) {
    if (Severed(s, err)) return true;
    if (!s->streaming) return false;
    err->Set(3127, "no new operations allowed until the active operation ends");
    return true;
}

// Text (UTF-8) as it comes out of the database character set of the session's database: in
// WE8ISO8859P1 every character beyond U+00FF becomes '¿'. `national`: the text goes to or comes
// from an NCHAR, NVARCHAR2 or NCLOB column in the national character set (AL16UTF16) and the
// call said SQLCS_NCHAR, so it never passes through the database character set.
std::string ThroughDatabaseCharset(const Session* s, const std::string& text, bool national) {
    if (national) return text;
    {
        std::lock_guard<std::mutex> guard(TheSessions().mutex);
        if (!TheSessions().latin1.count(s->path)) return text;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const bool latin1 = lead < 0x80 || lead == 0xC2 || lead == 0xC3;
        out += latin1 ? text.substr(i, n) : std::string("\xC2\xBF");
        i += n;
    }
    return out;
}

struct Bind : Object {
    Bind() : Object(OCI_HTYPE_BIND) {}
    void* value = nullptr;
    sb4 size = 0;
    ub2 type = 0;
    sb2* indicator = nullptr;
    ub4 mode = OCI_DEFAULT;
    ub1 form = SQLCS_IMPLICIT;
};

struct Define : Object {
    Define() : Object(OCI_HTYPE_DEFINE) {}
    void* value = nullptr;
    sb8 size = 0;
    ub2 type = 0;
    sb2* indicator = nullptr;
    ub2* length = nullptr;   // OCIDefineByPos
    ub4* length4 = nullptr;  // OCIDefineByPos2
    ub2* code = nullptr;
    ub1 form = SQLCS_IMPLICIT;
};

struct Statement : Object {
    Statement() : Object(OCI_HTYPE_STMT) {}
    Session* session = nullptr;
    std::string sql;
    std::map<ub4, Bind> binds;
    std::map<ub4, Define> defines;
    std::vector<Column> columns;
    std::vector<std::vector<Cell>> rows;
    std::size_t next = 0;
    bool executed = false;
    ub4 rowsFetched = 0, rowCount = 0;
    bool hasRowid = false;
    sqlite3_int64 lastRowid = 0;
    std::vector<sqlite3_int64> lockedRowids;  // per row of a FOR UPDATE query
    std::string lockTable;
};

Error* AsError(OCIError* e) { return reinterpret_cast<Error*>(e); }
Session* AsSession(OCISvcCtx* s) { return reinterpret_cast<Session*>(s); }
Statement* AsStatement(OCIStmt* s) { return reinterpret_cast<Statement*>(s); }
Lob* AsLob(OCILobLocator* l) { return reinterpret_cast<Lob*>(l); }

// SQLite's failure as the Oracle error a server would give.
sword SqliteError(Error* err, sqlite3* db, const std::string& table = {}) {
    const int code = sqlite3_extended_errcode(db);
    const std::string text = sqlite3_errmsg(db);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
        std::string name =
            text.substr(text.find(": ") == std::string::npos ? 0 : text.find(": ") + 2);
        std::replace(name.begin(), name.end(), '.', '_');
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        std::replace(name.begin(), name.end(), ',', '_');
        return err->Set(1, "unique constraint (QUILLAN.SYS_C_" + name + ") violated");
    }
    if (code == SQLITE_CONSTRAINT_NOTNULL) {
        const std::string col =
            text.substr(text.find(": ") == std::string::npos ? 0 : text.find(": ") + 2);
        return err->Set(1400, "cannot insert NULL into (\"QUILLAN\".\"" + col + "\")");
    }
    if (code == SQLITE_CONSTRAINT_CHECK) {
        // "CHECK constraint failed: NAME" names the constraint (or its expression).
        std::string name =
            text.substr(text.find(": ") == std::string::npos ? text.size() : text.find(": ") + 2);
        return err->Set(2290, "check constraint (QUILLAN." + Upper(name) + ") violated");
    }
    if (code == SQLITE_CONSTRAINT_FOREIGNKEY)
        return err->Set(2291, "integrity constraint (QUILLAN.FK) violated - parent key not found");
    if (text.rfind("no such table", 0) == 0) return err->Set(942, "table or view does not exist");
    if (text.rfind("no such column", 0) == 0)
        return err->Set(904,
                        "\"" + Upper(text.substr(text.find(": ") + 2)) + "\": invalid identifier");
    if (text.find("syntax error") != std::string::npos)
        return err->Set(900, "invalid SQL statement");
    if ((code & 0xFF) == SQLITE_BUSY)
        return err->Set(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    (void)table;
    return err->Set(3001, "unimplemented feature (test double: " + text + ")");
}

// Oracle's type of a declared SQLite column type.
void TypeOf(const char* declared, Column& c) {
    const std::string d = Upper(declared ? declared : "");
    int p = 0, s = 0;
    const std::size_t open = d.find('(');
    if (open != std::string::npos) std::sscanf(d.c_str() + open, "(%d , %d", &p, &s);
    auto is = [&](const char* prefix) { return d.rfind(prefix, 0) == 0; };
    if (d.empty()) {
        c.type = SQLT_CHR, c.size = 4000, c.charSize = 4000;
    } else if (is("INT")) {
        c.type = SQLT_NUM, c.size = 22, c.precision = 38, c.scale = 0;
    } else if (is("NUMBER") || is("NUMERIC") || is("DECIMAL")) {
        c.type = SQLT_NUM, c.size = 22, c.precision = static_cast<sb2>(p),
        c.scale = static_cast<sb1>(p ? s : -127);
    } else if (is("REAL") || is("FLOAT") || is("DOUBLE") || is("BINARY_DOUBLE")) {
        c.type = SQLT_IBDOUBLE, c.size = 8;
    } else if (is("NVARCHAR")) {
        c.type = SQLT_CHR, c.size = static_cast<ub2>(2 * p), c.charSize = static_cast<ub2>(p),
        c.form = SQLCS_NCHAR;
    } else if (is("VARCHAR")) {
        c.type = SQLT_CHR, c.size = static_cast<ub2>(p), c.charSize = static_cast<ub2>(p);
    } else if (is("NCHAR")) {
        c.type = SQLT_AFC, c.size = static_cast<ub2>(p ? p : 1), c.charSize = c.size,
        c.form = SQLCS_NCHAR;
    } else if (is("CHAR")) {
        c.type = SQLT_AFC, c.size = static_cast<ub2>(p ? p : 1), c.charSize = c.size;
    } else if (is("TEXT")) {
        c.type = SQLT_CHR, c.size = 4000, c.charSize = 4000;
    } else if (is("DATE")) {
        c.type = SQLT_DAT, c.size = 7;
    } else if (is("TIMESTAMP_TZ")) {  // SQLite's spelling of TIMESTAMP WITH TIME ZONE
        c.type = SQLT_TIMESTAMP_TZ, c.size = 13, c.scale = 6;
    } else if (is("TIMESTAMP")) {
        c.type = SQLT_TIMESTAMP, c.size = 11, c.scale = 6;
    } else if (is("XMLTYPE")) {
        c.type = SQLT_NTY, c.size = 2000, c.typeName = "XMLTYPE";
    } else if (is("BOOLEAN")) {
        c.type = SQLT_BOL, c.size = 1;
    } else if (is("BFILE")) {
        c.type = SQLT_BFILEE, c.size = 530;
    } else if (is("BLOB")) {
        c.type = SQLT_BLOB, c.size = 4000;
    } else if (is("NCLOB")) {
        c.type = SQLT_CLOB, c.size = 4000, c.form = SQLCS_NCHAR;
    } else if (is("CLOB")) {
        c.type = SQLT_CLOB, c.size = 4000;
    } else if (is("RAW")) {
        c.type = SQLT_BIN, c.size = static_cast<ub2>(p);
    } else if (d == "LONG RAW") {
        c.type = SQLT_LBI, c.size = 0;
    } else if (d == "LONG") {
        c.type = SQLT_LNG, c.size = 0;
    } else {
        c.type = SQLT_CHR, c.size = 4000, c.charSize = 4000;
    }
}

std::vector<Column> Describe(Session* s, sqlite3_stmt* stmt) {
    std::vector<Column> columns;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        Column c;
        c.name = sqlite3_column_name(stmt, i);
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        if (c.name == "ROWID") {
            c.name = "ROWID";
            c.rowid = true;
            c.type = SQLT_RDD;
            c.size = 18;
        } else {
            TypeOf(sqlite3_column_decltype(stmt, i), c);
        }
        if (table && origin) {
            c.table = table;
            c.origin = origin;
            int notNull = 0, primaryKey = 0, autoinc = 0;
            if (!c.rowid &&
                sqlite3_table_column_metadata(s->db, nullptr, table, origin, nullptr, nullptr,
                                              &notNull, &primaryKey, &autoinc) == SQLITE_OK)
                c.nullable = notNull ? 0 : 1;
        }
        if (c.rowid) c.nullable = 0;
        columns.push_back(std::move(c));
    }
    return columns;
}

// The session's text of a DATE as stored ("YYYY-MM-DD[ HH:MM:SS]").
std::string DateText(const std::string& stored, bool iso) {
    std::string full = stored.size() == 10 ? stored + " 00:00:00" : stored;
    if (iso) return full;
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    int y = 0, m = 1, d = 1;
    if (std::sscanf(full.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12) return full;
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%s-%02d", d, months[m - 1], y % 100);
    return text;
}

// A NUMBER as Oracle writes it: no leading zero before the point, no exponent for moderate values.
std::string NumberText(const Cell& cell) {
    if (cell.type == SQLITE_INTEGER) return std::to_string(cell.integer);
    if (cell.type != SQLITE_FLOAT) return cell.bytes;
    // A server's number text knows no client locale.
    char text[64];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, cell.real, std::chars_format::general, 15);
    std::string s(text, ec == std::errc() ? end : text);
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

std::string CellText(const Column& c, const Cell& cell, bool isoDates) {
    if (c.rowid) return RowIdText(cell.integer);
    switch (c.type) {
        case SQLT_NUM:
        case SQLT_IBDOUBLE:
            return NumberText(cell);
        case SQLT_DAT:
            return DateText(cell.bytes, isoDates);
        case SQLT_TIMESTAMP: {
            // The session's NLS_TIMESTAMP_FORMAT ends in .FF: the column's six digits.
            std::string text = DateText(cell.bytes, isoDates);
            if (!isoDates) return text;
            const std::size_t point = text.find('.');
            if (point == std::string::npos) return text + ".000000";
            const std::size_t digits = text.size() - point - 1;
            return digits < 6 ? text + std::string(6 - digits, '0') : text;
        }
        case SQLT_TIMESTAMP_TZ:
            return cell.bytes;  // kept as the session's format writes it, zone and all
        case SQLT_AFC: {
            std::string s = cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT
                                ? NumberText(cell)
                                : cell.bytes;
            if (s.size() < c.charSize) s.append(c.charSize - s.size(), ' ');
            return s;
        }
        case SQLT_BIN: {
            static const char* hex = "0123456789ABCDEF";
            std::string s;
            for (unsigned char b : cell.bytes) s += hex[b >> 4], s += hex[b & 15];
            return s;
        }
        default:
            return cell.type == SQLITE_INTEGER || cell.type == SQLITE_FLOAT ? NumberText(cell)
                                                                            : cell.bytes;
    }
}

Cell ReadCell(sqlite3_stmt* stmt, int i) {
    Cell cell;
    cell.type = sqlite3_column_type(stmt, i);
    if (cell.type == SQLITE_INTEGER) cell.integer = sqlite3_column_int64(stmt, i);
    if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(stmt, i);
    if (cell.type == SQLITE_TEXT || cell.type == SQLITE_BLOB) {
        const void* p = sqlite3_column_blob(stmt, i);
        cell.bytes.assign(static_cast<const char*>(p ? p : ""),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
    }
    return cell;
}

// Binds the statement's values to SQLite's parameters :1.., in order.
sword BindAll(Statement* st, sqlite3_stmt* stmt, Error* err) {
    bool afterLong = false;
    for (int k = 1; k <= sqlite3_bind_parameter_count(stmt); ++k) {
        auto it = st->binds.find(static_cast<ub4>(k));
        if (it == st->binds.end()) return err->Set(1008, "not all variables bound");
        const Bind& b = it->second;
        // A bind that may hold more than 4000 bytes, not itself LONG, must not follow a LONG one.
        const bool isLong = b.type == SQLT_LNG || b.type == SQLT_LBI;
        if (afterLong && !isLong && b.size > 4000)
            return err->Set(24816,
                            "Expanded non LONG bind data supplied after actual LONG or LOB column");
        afterLong = afterLong || isLong;
        if (b.indicator && *b.indicator == -1) {
            sqlite3_bind_null(stmt, k);
            continue;
        }
        switch (b.type) {
            case SQLT_CHR:
            case SQLT_LNG:
            case SQLT_STR: {
                const char* p = static_cast<const char*>(b.value);
                const std::string text = ThroughDatabaseCharset(
                    st->session,
                    st->session->FromClient(b.type == SQLT_STR
                                                ? std::string(p)
                                                : std::string(p, static_cast<std::size_t>(b.size))),
                    b.form == SQLCS_NCHAR);
                // A ROWID given as text (WHERE ROWID = :1) is converted to one, as Oracle does.
                if (sqlite3_int64 rowid = 0; RowIdNumber(text, rowid)) {
                    sqlite3_bind_int64(stmt, k, rowid);
                    break;
                }
                sqlite3_bind_text(stmt, k, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            case SQLT_BIN:
            case SQLT_LBI:
                sqlite3_bind_blob(stmt, k, b.value, b.size, SQLITE_TRANSIENT);
                break;
            case kSqltInt: {
                sqlite3_int64 v = 0;
                if (b.size == 8)
                    std::memcpy(&v, b.value, 8);
                else if (b.size == 4) {
                    int i;
                    std::memcpy(&i, b.value, 4);
                    v = i;
                }
                sqlite3_bind_int64(stmt, k, v);
                break;
            }
            default:
                return err->Set(3001, "unimplemented feature (test double: bind type " +
                                          std::to_string(b.type) + ")");
        }
    }
    return OCI_SUCCESS;
}

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using SqliteStmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Copies rows from `first` into the defines; the count copied.
// A value cut short to fit its buffer: with an indicator, OCI_SUCCESS_WITH_INFO (ORA-24345) with
// the code 1406 in its row, the indicator holding the whole length (-2 when beyond SB2MAXVAL) and
// the buffer as much as fits; without one, ORA-01406.
sword FillDefines(Statement* st, Error* err, ub4 nrows, ub4& copied) {
    copied = 0;
    bool truncated = false;
    for (; copied < nrows && st->next < st->rows.size(); ++copied, ++st->next) {
        const auto& row = st->rows[st->next];
        for (auto& [pos, d] : st->defines) {
            if (pos == 0 || pos > st->columns.size())
                return err->Set(1007, "variable not in select list");
            const Column& c = st->columns[pos - 1];
            const Cell& cell = row[pos - 1];
            char* at = static_cast<char*>(d.value) +
                       static_cast<std::size_t>(copied) * static_cast<std::size_t>(d.size);
            sb2* indicator = d.indicator ? d.indicator + copied : nullptr;
            ub2* length16 = d.length ? d.length + copied : nullptr;
            ub4* length32 = d.length4 ? d.length4 + copied : nullptr;
            auto setLength = [&](std::size_t n) {
                if (length16) *length16 = static_cast<ub2>(n);
                if (length32) *length32 = static_cast<ub4>(n);
            };
            ub2* code = d.code ? d.code + copied : nullptr;
            auto cut = [&](std::size_t whole) {
                if (!indicator) return err->Set(1406, "fetched column value was truncated");
                *indicator = whole > 32767 ? -2 : static_cast<sb2>(whole);
                if (code) *code = 1406;
                truncated = true;
                return OCI_SUCCESS;
            };
            const bool null = cell.type == SQLITE_NULL;
            if (indicator) *indicator = null ? -1 : 0;
            if (code) *code = null ? 1405 : 0;
            if (null) {
                if (!indicator) return err->Set(1405, "fetched column value is NULL");
                continue;
            }
            const bool lobColumn =
                c.type == SQLT_BLOB || c.type == SQLT_CLOB || c.type == SQLT_BFILEE;
            if (d.type == SQLT_BLOB || d.type == SQLT_CLOB || d.type == SQLT_BFILEE) {
                if (!lobColumn || d.type != c.type)
                    return err->Set(932, "inconsistent datatypes: expected LOB type " +
                                             std::to_string(d.type) + " got " + c.name);
                Lob* lob = *reinterpret_cast<Lob**>(at);
                if (!lob || lob->kind != (d.type == SQLT_BFILEE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB))
                    return err->Set(22275, "invalid LOB locator specified");
                lob->set = true;
                lob->clob = c.type == SQLT_CLOB;
                lob->national = c.form == SQLCS_NCHAR;
                lob->snapshot = cell.bytes;
                lob->owner = st->session;
                // A locator of a row the query locked writes into that row; any other reads what
                // the query saw and refuses a write (ORA-22920).
                lob->writable = st->next < st->lockedRowids.size() && !c.table.empty();
                if (lob->writable)
                    lob->target = {c.table, c.origin, st->lockTable, st->lockedRowids[st->next]};
                setLength(sizeof(void*));
                continue;
            }
            if (lobColumn)
                return err->Set(
                    932, "inconsistent datatypes: LOB column " + c.name + " defined as text");
            // An object type or a BOOLEAN does not convert to text.
            if (c.type == SQLT_NTY || c.type == SQLT_BOL)
                return err->Set(932,
                                "inconsistent datatypes: expected CHAR got " +
                                    (c.typeName.empty() ? std::string("BOOLEAN") : c.typeName));
            if (d.type == kSqltInt) {
                const sqlite3_int64 v =
                    cell.type == SQLITE_INTEGER ? cell.integer : std::atoll(cell.bytes.c_str());
                if (d.size == 8)
                    std::memcpy(at, &v, 8);
                else if (d.size == 4) {
                    const int i = static_cast<int>(v);
                    std::memcpy(at, &i, 4);
                }
                setLength(static_cast<std::size_t>(d.size));
                continue;
            }
            if (d.type == SQLT_LVC || d.type == SQLT_LVB) {
                const std::string data = d.type == SQLT_LVC
                                             ? st->session->ToClient(ThroughDatabaseCharset(
                                                   st->session, cell.bytes,
                                                   c.form == SQLCS_NCHAR && d.form == SQLCS_NCHAR))
                                             : cell.bytes;
                std::size_t fits = data.size();
                if (data.size() + 4 > static_cast<std::size_t>(d.size)) {
                    if (cut(data.size()) != OCI_SUCCESS) return OCI_ERROR;
                    fits = static_cast<std::size_t>(d.size) - 4;
                }
                const sb4 n = static_cast<sb4>(fits);
                std::memcpy(at, &n, 4);
                std::memcpy(at + 4, data.data(), fits);
                setLength(fits + 4);
                continue;
            }
            if (d.type != SQLT_STR)
                return err->Set(3001, "unimplemented feature (test double: define type " +
                                          std::to_string(d.type) + ")");
            const std::string text = st->session->ToClient(
                ThroughDatabaseCharset(st->session, CellText(c, cell, st->session->isoDates),
                                       c.form == SQLCS_NCHAR && d.form == SQLCS_NCHAR));
            if (text.size() + 1 > static_cast<std::size_t>(d.size)) {
                if (cut(text.size()) != OCI_SUCCESS) return OCI_ERROR;
                std::memcpy(at, text.data(), static_cast<std::size_t>(d.size - 1));
                at[d.size - 1] = '\0';
                setLength(static_cast<std::size_t>(d.size - 1));
                continue;
            }
            std::memcpy(at, text.c_str(), text.size() + 1);
            setLength(text.size());
        }
    }
    st->rowsFetched = copied;
    st->rowCount += copied;
    if (truncated) {
        err->Set(24345, "A Truncation or null fetch error occurred");
        return OCI_SUCCESS_WITH_INFO;
    }
    return OCI_SUCCESS;
}

// The dynamic performance views a query names: refused (ORA-00942, as for any object the user
// may not see) unless the user was granted them, else filled with what the sessions are doing
// now, as temporary tables of the session's own connection.
sword DynamicViews(Session* s, const std::string& sql, Error* err) {
    const bool sessions = FindWord(sql, "V$SESSION") != std::string::npos;
    const bool transactions = FindWord(sql, "V$TRANSACTION") != std::string::npos;
    if (!sessions && !transactions) return OCI_SUCCESS;
    struct Row {
        int sid, blocking;
        std::string user, osUser, machine, program, module, started;
    };
    std::vector<Row> rows;
    {
        std::lock_guard<std::mutex> guard(TheSessions().mutex);
        auto& grants = TheSessions().grants;
        for (const char* view : {"V$SESSION", "V$TRANSACTION"})
            if (FindWord(sql, view) != std::string::npos &&
                !grants.count(std::make_tuple(s->path, s->user, std::string(view))))
                return err->Set(942, "table or view does not exist");
        for (Session* other : TheSessions().open) {
            if (other->path != s->path || other->severed) continue;
            std::string started;
            if (const auto at = static_cast<std::time_t>(other->transactionStart.load())) {
                std::tm local{};
                LocalTime(at, local);
                char text[32];
                std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
                started = text;
            }
            rows.push_back({other->sid, other->waitingFor, other->user, other->osUser,
                            other->machine, other->program, other->module, started});
        }
    }
    const char* tables =
        "CREATE TEMP TABLE IF NOT EXISTS V$SESSION (SID INTEGER, USERNAME VARCHAR(128), "
        "OSUSER VARCHAR(128), MACHINE VARCHAR(64), PROGRAM VARCHAR(84), MODULE VARCHAR(64), "
        "TADDR VARCHAR(16), BLOCKING_SESSION INTEGER);"
        "CREATE TEMP TABLE IF NOT EXISTS V$TRANSACTION (ADDR VARCHAR(16), START_DATE DATE);"
        "DELETE FROM temp.V$SESSION; DELETE FROM temp.V$TRANSACTION;";
    if (sqlite3_exec(s->db, tables, nullptr, nullptr, nullptr) != SQLITE_OK)
        return SqliteError(err, s->db);
    for (const Row& r : rows) {
        // A session's transaction address, as the server shows it in hex; none without one.
        char address[17];
        std::snprintf(address, sizeof address, "%016X", static_cast<unsigned>(r.sid) * 0x1000u);
        const bool inTransaction = !r.started.empty();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(s->db, "INSERT INTO temp.V$SESSION VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &raw, nullptr) != SQLITE_OK)
            return SqliteError(err, s->db);
        SqliteStmt insert(raw);
        sqlite3_bind_int(raw, 1, r.sid);
        int k = 2;
        for (const std::string* text : {&r.user, &r.osUser, &r.machine, &r.program, &r.module})
            sqlite3_bind_text(raw, k++, text->c_str(), -1, SQLITE_TRANSIENT);
        if (inTransaction) sqlite3_bind_text(raw, 7, address, -1, SQLITE_TRANSIENT);
        if (r.blocking) sqlite3_bind_int(raw, 8, r.blocking);
        if (sqlite3_step(raw) != SQLITE_DONE) return SqliteError(err, s->db);
        if (!inTransaction) continue;
        if (sqlite3_prepare_v2(s->db, "INSERT INTO temp.V$TRANSACTION VALUES (?, ?)", -1, &raw,
                               nullptr) != SQLITE_OK)
            return SqliteError(err, s->db);
        SqliteStmt transaction(raw);
        sqlite3_bind_text(raw, 1, address, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 2, r.started.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(raw) != SQLITE_DONE) return SqliteError(err, s->db);
    }
    return OCI_SUCCESS;
}

// The declared type of a column of a table, in upper case; empty when there is no such column.
std::string DeclaredType(sqlite3* db, const std::string& table, const std::string& column) {
    const char* declared = nullptr;
    if (sqlite3_table_column_metadata(db, nullptr, table.c_str(), column.c_str(), &declared,
                                      nullptr, nullptr, nullptr, nullptr) != SQLITE_OK)
        return {};
    return Upper(declared ? declared : "");
}

bool IsLongType(const std::string& declared) {
    return declared == "LONG" || declared == "LONG RAW";
}
bool IsLobType(const std::string& declared) {
    return declared == "BLOB" || declared == "CLOB" || declared == "NCLOB";
}

// A column reference as written ("A", "T.A", "\"a b\""): the column's name as SQLite keeps it.
std::string ColumnName(std::string ref) {
    ref = Trim(ref);
    if (const std::size_t dot = ref.rfind('.'); dot != std::string::npos && ref.back() != '"')
        ref = ref.substr(dot + 1);
    if (ref.size() >= 2 && ref.front() == '"' && ref.back() == '"')
        return ref.substr(1, ref.size() - 2);
    if (const std::size_t open = ref.rfind(".\""); open != std::string::npos)
        return ref.substr(open + 2, ref.size() - open - 3);
    return ref;
}

// The parts of a list split at its commas outside parentheses and quotes.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> parts;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        const char c = i < list.size() ? list[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(Trim(list.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// The text inside the parentheses that open at `open`.
std::string Parenthesized(const std::string& sql, std::size_t open) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return sql.substr(open + 1, i - open - 1);
        }
    }
    return {};
}

// The column each plain placeholder (":n") of an INSERT's VALUES or an UPDATE's SET gives its
// value to, by the placeholder's number.
std::map<ub4, std::string> PlaceholderColumns(const std::string& sql) {
    std::map<ub4, std::string> out;
    auto take = [&](const std::string& column, const std::string& value) {
        if (value.size() > 1 && value[0] == ':' &&
            std::all_of(value.begin() + 1, value.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            out[static_cast<ub4>(std::stoul(value.substr(1)))] = ColumnName(column);
    };
    if (StartsWithWord(sql, "INSERT")) {
        const std::size_t values = FindWord(sql, "VALUES");
        const std::size_t names = sql.find('(', FindWord(sql, "INTO"));
        if (values == std::string::npos || names == std::string::npos || names > values) return out;
        const std::vector<std::string> columns = SplitList(Parenthesized(sql, names));
        const std::vector<std::string> items = SplitList(Parenthesized(sql, sql.find('(', values)));
        for (std::size_t k = 0; k < columns.size() && k < items.size(); ++k)
            take(columns[k], items[k]);
    } else if (StartsWithWord(sql, "UPDATE")) {
        const std::size_t set = FindWord(sql, "SET");
        if (set == std::string::npos) return out;
        const std::size_t where = FindWord(sql, "WHERE", set);
        for (const std::string& item : SplitList(sql.substr(
                 set + 3, where == std::string::npos ? std::string::npos : where - set - 3))) {
            const std::size_t eq = item.find('=');
            if (eq != std::string::npos) take(item.substr(0, eq), Trim(item.substr(eq + 1)));
        }
    }
    return out;
}

// More than 4000 bytes may be bound to the LONG column of an INSERT or UPDATE, or to its LOB
// columns, not to both (ORA-22295).
sword LongAndLobBinds(Statement* st, const std::string& table, Error* err) {
    bool longData = false, lobData = false;
    for (const auto& [position, column] : PlaceholderColumns(st->sql)) {
        auto it = st->binds.find(position);
        if (it == st->binds.end() || it->second.size <= 4000 ||
            (it->second.indicator && *it->second.indicator == -1))
            continue;
        const std::string declared = DeclaredType(st->session->db, table, column);
        longData = longData || IsLongType(declared);
        lobData = lobData || IsLobType(declared);
    }
    if (longData && lobData)
        return err->Set(
            22295, "cannot bind more than 4000 bytes data to LOB and LONG columns in 1 statement");
    return OCI_SUCCESS;
}

// Tables a statement reads or writes, named by SQLite's authorizer while it prepares the statement.
int CollectTables(void* tables, int action, const char* table, const char*, const char*,
                  const char*) {
    if (table && (action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE ||
                  action == SQLITE_DELETE))
        static_cast<std::set<std::string>*>(tables)->insert(table);
    return SQLITE_OK;
}

// Prepares a statement on the session's file. A server has no table with two LONG or LONG RAW
// columns (its CREATE TABLE fails with ORA-01754), so none of the file's may be used as one.
sword Prepare(Session* s, const std::string& sql, SqliteStmt& stmt, Error* err) {
    std::set<std::string> tables;
    sqlite3_set_authorizer(s->db, CollectTables, &tables);
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(s->db, sql.c_str(), -1, &raw, nullptr);
    sqlite3_set_authorizer(s->db, nullptr, nullptr);
    stmt.reset(raw);
    if (rc != SQLITE_OK) return SqliteError(err, s->db);
    for (const std::string& table : tables) {
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(s->db, "SELECT upper(type) FROM pragma_table_info(?)", -1, &info,
                               nullptr) != SQLITE_OK)
            return SqliteError(err, s->db);
        SqliteStmt columns(info);
        sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        int longColumns = 0;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const unsigned char* type = sqlite3_column_text(info, 0);
            if (IsLongType(type ? reinterpret_cast<const char*>(type) : "")) ++longColumns;
        }
        if (longColumns > 1)
            return err->Set(
                1754, "a table may contain only one column of type LONG (test double: table " +
                          table + " could not be created on a server)");
    }
    return OCI_SUCCESS;
}

// A query's functions: a LONG or LONG RAW column is no function's argument (ORA-00997), so none
// of the query's table may stand as one; the character functions that search or fold text take
// text (CHAR, VARCHAR2, NCHAR, NVARCHAR2, CLOB, NCLOB), not a BLOB (ORA-00932);
// DBMS_LOB.GETLENGTH(column) becomes SQLite's length() of the value. A function is a name written
// right before its parenthesis.
sword QueryFunctions(Session* s, std::string& sql, Error* err) {
    const std::string table = TableAfter(sql, "FROM");
    char quote = 0;
    for (std::size_t i = 1; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        const auto before = static_cast<unsigned char>(sql[i - 1]);
        if (c != '(' || !(std::isalnum(before) || before == '_')) continue;
        std::size_t start = i;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(sql[start - 1])) ||
                             sql[start - 1] == '_'))
            --start;
        const std::string function = Upper(sql.substr(start, i - start));
        const bool takesText = function == "LOWER" || function == "UPPER" || function == "INSTR" ||
                               function == "NLS_LOWER" || function == "NLS_UPPER";
        for (const std::string& argument : SplitList(Parenthesized(sql, i))) {
            const std::string declared = DeclaredType(s->db, table, ColumnName(argument));
            if (IsLongType(declared)) return err->Set(997, "illegal use of LONG datatype");
            if (takesText && declared == "BLOB")
                return err->Set(932, "inconsistent datatypes: expected CHAR got BLOB");
        }
    }
    for (std::size_t at; (at = Upper(sql).find("DBMS_LOB.GETLENGTH(")) != std::string::npos;)
        sql.replace(at, 18, "length");
    return OCI_SUCCESS;
}

// Runs a query and keeps its rows; FOR UPDATE locks them first, NOWAIT or waiting WAIT seconds
// at most for a row another session holds.
sword RunQuery(Statement* st, Error* err, bool describeOnly) {
    Session* s = st->session;
    std::string sql = st->sql;
    bool forUpdate = false;
    int waitSeconds = 0;
    if (const std::size_t f = FindWord(sql, "FOR");
        f != std::string::npos && FindWord(sql, "UPDATE", f) != std::string::npos) {
        forUpdate = true;
        if (const std::size_t w = FindWord(sql, "WAIT", f); w != std::string::npos)
            waitSeconds = std::atoi(sql.c_str() + w + 4);
        else if (FindWord(sql, "NOWAIT", f) == std::string::npos)
            return err->Set(
                3001, "unimplemented feature (test double: FOR UPDATE without NOWAIT would wait)");
        sql = sql.substr(0, f);
    }
    if (const sword v = DynamicViews(s, sql, err); v != OCI_SUCCESS) return v;
    std::string lockTable;
    if (forUpdate) {
        lockTable = TableAfter(sql, "FROM");
        // The row identifiers of the rows to lock come first, hidden from the caller.
        const std::size_t select = FindWord(sql, "SELECT");
        sql.insert(select + 6, " rowid AS quillan_lock_rowid,");
    }
    sql = NameRowIds(sql);
    if (const sword f = QueryFunctions(s, sql, err); f != OCI_SUCCESS) return f;
    SqliteStmt stmt;
    if (const sword p = Prepare(s, sql, stmt, err); p != OCI_SUCCESS) return p;
    st->columns = Describe(s, stmt.get());
    if (forUpdate) st->columns.erase(st->columns.begin());
    st->rows.clear();
    st->lockedRowids.clear();
    st->lockTable = lockTable;
    st->next = 0;
    st->rowCount = 0;
    if (describeOnly) return OCI_SUCCESS;
    if (const sword b = BindAll(st, stmt.get(), err); b != OCI_SUCCESS) return b;
    std::vector<sqlite3_int64> toLock;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::vector<Cell> row;
        const int first = forUpdate ? 1 : 0;
        if (forUpdate) toLock.push_back(sqlite3_column_int64(stmt.get(), 0));
        for (int i = first; i < sqlite3_column_count(stmt.get()); ++i) {
            Cell cell = ReadCell(stmt.get(), i);
            if (st->columns[static_cast<std::size_t>(i - first)].rowid)
                cell.integer = sqlite3_column_int64(stmt.get(), i);
            row.push_back(std::move(cell));
        }
        st->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return SqliteError(err, s->db);
    for (sqlite3_int64 rowid : toLock) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
        int holder = 0;
        sword refused = OCI_SUCCESS;
        while (!s->Lock(lockTable, rowid, &holder)) {
            if (waitSeconds == 0)
                refused = err->Set(
                    54, "resource busy and acquire with NOWAIT specified or timeout expired");
            else if (s->breakRequested)
                refused = err->Set(1013, "user requested cancel of current operation");
            else if (std::chrono::steady_clock::now() >= until)
                refused = err->Set(30006, "resource busy; acquire with WAIT timeout expired");
            if (refused != OCI_SUCCESS) break;
            s->waitingFor = holder;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        s->waitingFor = 0;
        if (refused != OCI_SUCCESS) {
            st->rows.clear();
            return refused;
        }
    }
    st->lockedRowids = std::move(toLock);
    return OCI_SUCCESS;
}

// Runs INSERT, UPDATE or DELETE inside the session's transaction, with the rows it touched.
sword RunDml(Statement* st, Error* err) {
    Session* s = st->session;
    std::string sql = Trim(st->sql);
    const bool insert = StartsWithWord(sql, "INSERT");
    const std::string table = insert                          ? TableAfter(sql, "INTO")
                              : StartsWithWord(sql, "UPDATE") ? TableAfter(sql, "UPDATE")
                                                              : TableAfter(sql, "FROM");
    // A bind that receives a RETURNING value must be made in OCI_DATA_AT_EXEC mode with its
    // callbacks registered by OCIBindDynamic, which the double does not offer: without them the
    // client refuses the execute.
    if (FindWord(sql, "RETURNING") != std::string::npos)
        return err->Set(24369, "required callbacks not registered for one or more bind handles");
    // INSERT INTO T (A) VALUES (DEFAULT): SQLite knows no DEFAULT among the values.
    if (const std::size_t v = FindWord(sql, "VALUES");
        insert && v != std::string::npos && Upper(Trim(sql.substr(v + 6))) == "(DEFAULT)") {
        const std::size_t names = sql.find('(', FindWord(sql, "INTO"));
        sql = sql.substr(0, names < v ? names : v) + " DEFAULT VALUES";
    }
    sql += " RETURNING rowid";
    if (const int rc = s->Begin(); rc != SQLITE_OK) return SqliteError(err, s->db);

    SqliteStmt stmt;
    if (const sword p = Prepare(s, sql, stmt, err); p != OCI_SUCCESS) return p;
    if (const sword l = LongAndLobBinds(st, table, err); l != OCI_SUCCESS) return l;
    if (const sword b = BindAll(st, stmt.get(), err); b != OCI_SUCCESS) return b;
    std::vector<sqlite3_int64> touched;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        touched.push_back(sqlite3_column_int64(stmt.get(), 0));
    if (rc != SQLITE_DONE) return SqliteError(err, s->db, table);
    for (sqlite3_int64 rowid : touched)
        if (!s->Lock(table, rowid))
            return err->Set(54, "resource busy (test double: DML would wait for another session)");
    st->rowCount = static_cast<ub4>(touched.size());
    st->hasRowid = !touched.empty();
    if (st->hasRowid) st->lastRowid = touched.back();
    return OCI_SUCCESS;
}

// The current content of a LOB: its snapshot, or its row's value for one DML returned.
bool LobContent(Lob* lob, std::string& out) {
    if (!lob->writable) {
        out = lob->snapshot;
        return true;
    }
    const std::string sql =
        "SELECT \"" + lob->target.column + "\" FROM \"" + lob->target.table + "\" WHERE rowid = ?";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(lob->owner->db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return false;
    SqliteStmt stmt(raw);
    sqlite3_bind_int64(stmt.get(), 1, lob->target.rowid);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) return false;
    out = ReadCell(stmt.get(), 0).bytes;
    return true;
}

// A CLOB's length, offsets and amounts count UCS-2 code units: one per character, two for a
// character outside the BMP (a surrogate pair).
std::size_t CharUnits(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }
std::size_t Utf16Units(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) n += CharUnits(c);
    return n;
}

// Byte offset of UCS-2 code unit `units` (0-based) of UTF-8 text; a position inside a surrogate
// pair counts as the character's start.
std::size_t Utf16Offset(const std::string& s, std::size_t units) {
    std::size_t i = 0;
    while (i < s.size() && units > 0) {
        const std::size_t u = CharUnits(static_cast<unsigned char>(s[i]));
        units = units > u ? units - u : 0;
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// What the client's conversion makes of a CLOB write's buffer: a character cut at its end is no
// character, and becomes the replacement character.
std::string WholeCharacters(const char* data, std::size_t length) {
    std::string text(data, length);
    std::size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text;
    const auto c = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < needs) text.replace(lead - 1, std::string::npos, "\xEF\xBF\xBD");
    return text;
}

}  // namespace

extern "C" {

#ifdef _WIN32
#define QUILLAN_EXPORT __declspec(dllexport)
#else
#define QUILLAN_EXPORT __attribute__((visibility("default")))
#endif

QUILLAN_EXPORT sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4, void*, void* (*)(void*, std::size_t),
                                     void* (*)(void*, void*, std::size_t), void (*)(void*, void*),
                                     std::size_t, void**, ub2 charset, ub2) {
    if (!envhpp) return OCI_INVALID_HANDLE;
    auto* env = new Environment;
    const char* nls = std::getenv("NLS_LANG");
    const std::string lang = nls ? Upper(nls) : "";
    env->shiftJis = charset != AL32UTF8 && lang.size() >= 9 &&
                    lang.compare(lang.size() - 9, 9, ".JA16SJIS") == 0;
    *envhpp = reinterpret_cast<OCIEnv*>(env);
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, std::size_t,
                                    void**) {
    if (!parenth || !hndlpp) return OCI_INVALID_HANDLE;
    if (type != OCI_HTYPE_ERROR) return OCI_INVALID_HANDLE;
    *hndlpp = new Error;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIHandleFree(void* hndlp, ub4 type) {
    auto* o = static_cast<Object*>(hndlp);
    if (!o || o->kind != type) return OCI_INVALID_HANDLE;
    // Every statement here comes from OCIStmtPrepare2, and goes back with OCIStmtRelease only.
    if (type == OCI_HTYPE_STMT) return OCI_ERROR;
    delete o;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, std::size_t,
                                        void**) {
    if (!parenth || !descpp) return OCI_INVALID_HANDLE;
    switch (type) {
        case OCI_DTYPE_LOB:
        case OCI_DTYPE_FILE:
            *descpp = new Lob(type);
            return OCI_SUCCESS;
        case OCI_DTYPE_ROWID:
            *descpp = new RowidDesc;
            return OCI_SUCCESS;
        default:
            return OCI_INVALID_HANDLE;
    }
}

QUILLAN_EXPORT sword OCIDescriptorFree(void* descp, ub4 type) {
    auto* o = static_cast<Object*>(descp);
    if (!o || o->kind != type) return OCI_INVALID_HANDLE;
    delete o;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp,
                                 ub4 bufsiz, ub4 type) {
    auto* err = static_cast<Error*>(hndlp);
    if (!err || type != OCI_HTYPE_ERROR || err->kind != OCI_HTYPE_ERROR) return OCI_INVALID_HANDLE;
    if (recordno != 1 || err->code == 0) return OCI_NO_DATA;
    if (errcodep) *errcodep = err->code;
    if (bufp && bufsiz > 0) {
        const std::size_t n = std::min<std::size_t>(err->text.size(), bufsiz - 1);
        std::memcpy(bufp, err->text.data(), n);
        bufp[n] = '\0';
    }
    return OCI_SUCCESS;
}

// How long a logon takes, as over a slow network (QuillanOciDoubleLogonDelay, for tests).
static std::atomic<int> logonDelayMs{0};

QUILLAN_EXPORT sword OCILogon2(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp,
                               const OraText* username, ub4 uname_len, const OraText* password,
                               ub4 passwd_len, const OraText* dbname, ub4 dbname_len, ub4) {
    Error* err = AsError(errhp);
    if (!envhp || !err || !svchp) return OCI_INVALID_HANDLE;
    std::this_thread::sleep_for(std::chrono::milliseconds(logonDelayMs.load()));
    err->code = 0;
    if (uname_len == 0 || !username)
        return err->Set(1017, "invalid username/password; logon denied");
    if (passwd_len == 0 || !password) return err->Set(1005, "null password given; logon denied");
    const std::string path(
        reinterpret_cast<const char*>(dbname ? dbname : reinterpret_cast<const OraText*>("")),
        dbname_len);
    auto session = std::make_unique<Session>();
    session->path = path;
    session->shiftJis = reinterpret_cast<Environment*>(envhp)->shiftJis;
    // What the client tells the server of itself at logon: the operating system's user, the
    // machine and the program; the module is the program's until the application sets one.
    session->user = Upper(std::string(reinterpret_cast<const char*>(username), uname_len));
    session->osUser = OsUser();
    session->machine = HostName();
    session->program = ProgramName() + "@" + session->machine + " (TNS V1-V3)";
    session->module = session->program;
    if (path.empty() ||
        sqlite3_open_v2(path.c_str(), &session->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(session->db);
        return err->Set(12154, "TNS:could not resolve the connect identifier specified");
    }
    sqlite3* db = session->db;
    sqlite3_busy_timeout(db, 5000);
    // Oracle checks every foreign key and carries out its ON DELETE rule.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    sqlite3_create_function(
        db, "EMPTY_BLOB", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_zeroblob(c, 0); }, nullptr,
        nullptr);
    sqlite3_create_function(
        db, "TO_NUMBER", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value** v) {
            // A text that is no number is Oracle's ORA-01722, not a text compared as text.
            sqlite3_value* n = sqlite3_value_dup(v[0]);
            const int type = sqlite3_value_numeric_type(n);
            if (type == SQLITE_TEXT || type == SQLITE_BLOB)
                sqlite3_result_error(c, "ORA-01722: invalid number", -1);
            else
                sqlite3_result_value(c, n);
            sqlite3_value_free(n);
        },
        nullptr, nullptr);
    sqlite3_create_function(
        db, "EMPTY_CLOB", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) {
            sqlite3_result_text(c, "", 0, SQLITE_STATIC);
        },
        nullptr, nullptr);
    // SYS_CONTEXT('USERENV', 'SID'): the session's number in V$SESSION.
    sqlite3_create_function(
        db, "SYS_CONTEXT", 2, SQLITE_UTF8, session.get(),
        [](sqlite3_context* c, int, sqlite3_value** v) {
            const auto* self = static_cast<Session*>(sqlite3_user_data(c));
            const auto text = [&](int i) {
                const unsigned char* t = sqlite3_value_text(v[i]);
                return Upper(t ? reinterpret_cast<const char*>(t) : "");
            };
            if (text(0) != "USERENV") return sqlite3_result_null(c);
            if (text(1) == "SID")
                return sqlite3_result_text(c, std::to_string(self->sid).c_str(), -1,
                                           SQLITE_TRANSIENT);
            if (text(1) == "SESSION_USER")
                return sqlite3_result_text(c, self->user.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_result_null(c);
        },
        nullptr, nullptr);
    const char* dictionary =
        "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;"
        "CREATE TEMP VIEW USER_TABLES AS SELECT name AS TABLE_NAME FROM main.sqlite_master "
        "WHERE type = 'table' AND name NOT LIKE 'sqlite%';"
        "CREATE TEMP VIEW USER_TAB_COLUMNS AS SELECT m.name AS TABLE_NAME, p.name AS COLUMN_NAME, "
        "upper(p.type) AS DATA_TYPE, CASE WHEN p.\"notnull\" THEN 'N' ELSE 'Y' END AS NULLABLE, "
        "CASE WHEN p.pk = 1 AND upper(p.type) = 'INTEGER' THEN 'YES' ELSE 'NO' END AS "
        "IDENTITY_COLUMN, length(p.dflt_value) AS DEFAULT_LENGTH "
        "FROM main.sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table';"
        "CREATE TEMP VIEW USER_VIEWS AS SELECT name AS VIEW_NAME FROM main.sqlite_master WHERE type = 'view';";
    if (sqlite3_exec(db, dictionary, nullptr, nullptr, nullptr) != SQLITE_OK)
        return SqliteError(err, db);
    {
        std::lock_guard<std::mutex> guard(TheSessions().mutex);
        session->sid = ++TheSessions().lastSid;
        TheSessions().open.insert(session.get());
    }
    *svchp = reinterpret_cast<OCISvcCtx*>(session.release());
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCILogoff(OCISvcCtx* svchp, OCIError* errhp) {
    Session* s = AsSession(svchp);
    if (!s || !errhp || s->kind != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
    // Ending a session commits its transaction (OCISessionEnd: "implicitly committed").
    s->End("COMMIT");
    {
        std::lock_guard<std::mutex> guard(TheSessions().mutex);
        TheSessions().open.erase(s);
    }
    sqlite3_close_v2(s->db);
    delete s;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                                ub4 attrtype, OCIError* errhp) {
    auto* o = static_cast<Object*>(trgthndlp);
    if (!o || o->kind != trghndltyp || !errhp) return OCI_INVALID_HANDLE;
    if (trghndltyp == OCI_HTYPE_STMT && attrtype == OCI_ATTR_PREFETCH_ROWS) return OCI_SUCCESS;
    if (trghndltyp == OCI_HTYPE_SESSION && attrtype == OCI_ATTR_MODULE && attributep) {
        // Sent with the next call that goes to the server.
        static_cast<UserSession*>(o)->session->pendingModule =
            std::string(static_cast<const char*>(attributep), size);
        return OCI_SUCCESS;
    }
    if (attrtype == OCI_ATTR_CHARSET_FORM && attributep) {
        const ub1 form = *static_cast<ub1*>(attributep);
        if (trghndltyp == OCI_HTYPE_BIND) {
            static_cast<Bind*>(o)->form = form;
            return OCI_SUCCESS;
        }
        if (trghndltyp == OCI_HTYPE_DEFINE) {
            static_cast<Define*>(o)->form = form;
            return OCI_SUCCESS;
        }
    }
    return AsError(errhp)->Set(24315, "illegal attribute type");
}

QUILLAN_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                                ub4 attrtype, OCIError* errhp) {
    const auto* o = static_cast<const Object*>(trgthndlp);
    Error* err = AsError(errhp);
    if (!o || o->kind != trghndltyp || !err || !attributep) return OCI_INVALID_HANDLE;
    if (trghndltyp == OCI_HTYPE_SVCCTX && attrtype == OCI_ATTR_SESSION) {
        auto* s = const_cast<Session*>(static_cast<const Session*>(o));
        *static_cast<void**>(attributep) = &s->userSession;
        return OCI_SUCCESS;
    }
    if (trghndltyp == OCI_HTYPE_STMT) {
        const auto* st = static_cast<const Statement*>(o);
        switch (attrtype) {
            case OCI_ATTR_STMT_TYPE: {
                const ub2 kind =
                    StartsWithWord(st->sql, "SELECT") || StartsWithWord(st->sql, "WITH")
                        ? OCI_STMT_SELECT
                        : 0;
                *static_cast<ub2*>(attributep) = kind;
                return OCI_SUCCESS;
            }
            case OCI_ATTR_PARAM_COUNT:
                if (!st->executed) return err->Set(24338, "statement handle not executed");
                *static_cast<ub4*>(attributep) = static_cast<ub4>(st->columns.size());
                return OCI_SUCCESS;
            case OCI_ATTR_ROWS_FETCHED:
                *static_cast<ub4*>(attributep) = st->rowsFetched;
                return OCI_SUCCESS;
            case OCI_ATTR_ROW_COUNT:
                *static_cast<ub4*>(attributep) = st->rowCount;
                return OCI_SUCCESS;
            case OCI_ATTR_ROWID: {
                auto* rowid = static_cast<RowidDesc*>(attributep);
                if (rowid->kind != OCI_DTYPE_ROWID) return OCI_INVALID_HANDLE;
                if (!st->hasRowid) return err->Set(1403, "no data found");
                rowid->set = true;
                rowid->rowid = st->lastRowid;
                return OCI_SUCCESS;
            }
            default:
                return err->Set(24315, "illegal attribute type");
        }
    }
    if (trghndltyp == kDtypeParam) {
        const Column& c = static_cast<const Param*>(o)->column;
        switch (attrtype) {
            case OCI_ATTR_NAME:
                *static_cast<const OraText**>(attributep) =
                    reinterpret_cast<const OraText*>(c.name.c_str());
                if (sizep) *sizep = static_cast<ub4>(c.name.size());
                return OCI_SUCCESS;
            case OCI_ATTR_DATA_TYPE:
                *static_cast<ub2*>(attributep) = c.type;
                return OCI_SUCCESS;
            case OCI_ATTR_DATA_SIZE:
                *static_cast<ub2*>(attributep) = c.size;
                return OCI_SUCCESS;
            case OCI_ATTR_PRECISION:
                *static_cast<sb2*>(attributep) = c.precision;
                return OCI_SUCCESS;
            case OCI_ATTR_SCALE:
                *static_cast<sb1*>(attributep) = c.scale;
                return OCI_SUCCESS;
            case OCI_ATTR_CHAR_SIZE:
                *static_cast<ub2*>(attributep) = c.charSize;
                return OCI_SUCCESS;
            case OCI_ATTR_IS_NULL:
                *static_cast<ub1*>(attributep) = c.nullable;
                return OCI_SUCCESS;
            case OCI_ATTR_TYPE_NAME:
                if (c.type != SQLT_NTY && c.type != SQLT_REF)
                    return err->Set(24315, "illegal attribute type");
                *static_cast<const OraText**>(attributep) =
                    reinterpret_cast<const OraText*>(c.typeName.c_str());
                if (sizep) *sizep = static_cast<ub4>(c.typeName.size());
                return OCI_SUCCESS;
            case OCI_ATTR_CHARSET_FORM:
                *static_cast<ub1*>(attributep) =
                    c.type == SQLT_CHR || c.type == SQLT_AFC || c.type == SQLT_CLOB ? c.form : 0;
                return OCI_SUCCESS;
            default:
                return err->Set(24315, "illegal attribute type");
        }
    }
    return err->Set(24315, "illegal attribute type");
}

QUILLAN_EXPORT sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmthp, OCIError* errhp,
                                     const OraText* stmttext, ub4 stmt_len, const OraText*, ub4,
                                     ub4 language, ub4) {
    Session* s = AsSession(svchp);
    if (!s || !stmthp || !errhp || s->kind != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
    if (language != OCI_NTV_SYNTAX)
        return AsError(errhp)->Set(3001, "unimplemented feature (test double: syntax)");
    if (Unavailable(s, AsError(errhp))) return OCI_ERROR;
    auto* st = new Statement;
    st->session = s;
    st->sql.assign(reinterpret_cast<const char*>(stmttext), stmt_len);
    *stmthp = reinterpret_cast<OCIStmt*>(st);
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIStmtRelease(OCIStmt* stmthp, OCIError* errhp, const OraText*, ub4, ub4) {
    Statement* st = AsStatement(stmthp);
    if (!st || !errhp || st->kind != OCI_HTYPE_STMT) return OCI_INVALID_HANDLE;
    delete st;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position,
                                  void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2*, ub2*, ub4,
                                  ub4*, ub4 mode) {
    Statement* st = AsStatement(stmtp);
    if (!st || !errhp || st->kind != OCI_HTYPE_STMT || !bindpp) return OCI_INVALID_HANDLE;
    if (position == 0) return AsError(errhp)->Set(1036, "illegal variable name/number");
    Bind& b = st->binds[position];
    b.value = valuep, b.size = value_sz, b.type = dty, b.indicator = static_cast<sb2*>(indp);
    b.mode = mode, b.form = SQLCS_IMPLICIT;
    *bindpp = reinterpret_cast<OCIBind*>(&b);
    return OCI_SUCCESS;
}

sword DefineAt(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep,
               sb8 value_sz, ub2 dty, void* indp, ub2* rlenp, ub4* rlen4p, ub2* rcodep) {
    Statement* st = AsStatement(stmtp);
    if (!st || !errhp || st->kind != OCI_HTYPE_STMT || !defnpp) return OCI_INVALID_HANDLE;
    if (position == 0) return AsError(errhp)->Set(1007, "variable not in select list");
    Define& d = st->defines[position];
    d.value = valuep, d.size = value_sz, d.type = dty, d.indicator = static_cast<sb2*>(indp);
    d.length = rlenp, d.length4 = rlen4p, d.code = rcodep, d.form = SQLCS_IMPLICIT;
    *defnpp = reinterpret_cast<OCIDefine*>(&d);
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp,
                                    ub4 position, void* valuep, sb4 value_sz, ub2 dty, void* indp,
                                    ub2* rlenp, ub2* rcodep, ub4) {
    // Its lengths are 16 bits: a buffer beyond UB2MAXVAL is OCIDefineByPos2's, as the guide says.
    if (value_sz > 65535)
        return AsError(errhp)->Set(
            3001,
            "unimplemented feature (test double: OCIDefineByPos with value_sz above "
            "UB2MAXVAL; use OCIDefineByPos2)");
    return DefineAt(stmtp, defnpp, errhp, position, valuep, value_sz, dty, indp, rlenp, nullptr,
                    rcodep);
}

QUILLAN_EXPORT sword OCIDefineByPos2(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp,
                                     ub4 position, void* valuep, sb8 value_sz, ub2 dty, void* indp,
                                     ub4* rlenp, ub2* rcodep, ub4) {
    if (value_sz > 0x7FFFFFFF)
        return AsError(errhp)->Set(24452, "value_sz exceeding SB4MAXVAL is not supported");
    return DefineAt(stmtp, defnpp, errhp, position, valuep, value_sz, dty, indp, nullptr, rlenp,
                    rcodep);
}

static sword Execute(Session* s, Statement* st, Error* err, ub4 iters, ub4 mode);

QUILLAN_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                    ub4, const OCISnapshot*, OCISnapshot*, ub4 mode) {
    Session* s = AsSession(svchp);
    Statement* st = AsStatement(stmtp);
    Error* err = AsError(errhp);
    if (!s || !st || !err || st->kind != OCI_HTYPE_STMT || st->session != s)
        return OCI_INVALID_HANDLE;
    err->code = 0;
    if (Unavailable(s, err)) return OCI_ERROR;
    // The round trip carries a module set since the last one.
    if (s->pendingModule) {
        std::lock_guard<std::mutex> guard(TheSessions().mutex);
        s->module = *std::exchange(s->pendingModule, std::nullopt);
    }
    const sword status = Execute(s, st, err, iters, mode);
    // A break ends the call it interrupts, and no later one.
    s->breakRequested = false;
    return status;
}

static sword Execute(Session* s, Statement* st, Error* err, ub4 iters, ub4 mode) {
    const std::string sql = Trim(st->sql);
    const bool query = StartsWithWord(sql, "SELECT") || StartsWithWord(sql, "WITH");
    if (mode & OCI_DESCRIBE_ONLY) {
        if (!query) return err->Set(24333, "zero iteration count");
        st->executed = true;
        return RunQuery(st, err, true);
    }
    if (query) {
        // Rows fetched by the execute need somewhere to go.
        if (iters > 0 && st->defines.empty())
            return err->Set(24374, "define not done before fetch or execute and fetch");
        const sword r = RunQuery(st, err, false);
        st->executed = true;
        if (r != OCI_SUCCESS || iters == 0) return r;
        ub4 copied = 0;
        const sword f = FillDefines(st, err, iters, copied);
        if (f == OCI_ERROR) return f;
        return copied < iters ? OCI_NO_DATA : f;
    }
    if (iters == 0) return err->Set(24333, "zero iteration count");
    st->executed = true;
    if (StartsWithWord(sql, "ALTER")) {
        if (Upper(sql).find("NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'") != std::string::npos)
            s->isoDates = true;
        return OCI_SUCCESS;
    }
    const std::string lastWord = Upper(sql.substr(sql.find_last_of(" \t\n") + 1));
    if (StartsWithWord(sql, "SAVEPOINT")) {
        if (s->Begin() != SQLITE_OK ||
            sqlite3_exec(s->db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return SqliteError(err, s->db);
        s->Savepoint(lastWord);
        return OCI_SUCCESS;
    }
    if (StartsWithWord(sql, "ROLLBACK")) {
        // ROLLBACK TO SAVEPOINT: an unknown savepoint is ORA-01086.
        if (!s->sqliteTransaction || !s->RollbackTo(lastWord) ||
            sqlite3_exec(s->db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return err->Set(1086, "savepoint never established in this session or is invalid");
        return OCI_SUCCESS;
    }
    if (StartsWithWord(sql, "INSERT") || StartsWithWord(sql, "UPDATE") ||
        StartsWithWord(sql, "DELETE"))
        return RunDml(st, err);
    return err->Set(3001, "unimplemented feature (test double: " + sql.substr(0, 40) + ")");
}

QUILLAN_EXPORT sword OCIStmtFetch2(OCIStmt* stmthp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                   sb4, ub4) {
    Statement* st = AsStatement(stmthp);
    Error* err = AsError(errhp);
    if (!st || !err || st->kind != OCI_HTYPE_STMT) return OCI_INVALID_HANDLE;
    if (!st->executed) return err->Set(24338, "statement handle not executed");
    if (Unavailable(st->session, err)) return OCI_ERROR;
    if (orientation != OCI_FETCH_NEXT) return err->Set(24391, "invalid fetch operation");
    if (st->defines.empty())
        return err->Set(24374, "define not done before fetch or execute and fetch");
    ub4 copied = 0;
    const sword f = FillDefines(st, err, nrows, copied);
    if (f == OCI_ERROR) return f;
    return copied < nrows ? OCI_NO_DATA : f;
}

QUILLAN_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                                 ub4 pos) {
    const auto* st = static_cast<const Statement*>(hndlp);
    if (!st || !errhp || htype != OCI_HTYPE_STMT || st->kind != OCI_HTYPE_STMT || !parmdpp)
        return OCI_INVALID_HANDLE;
    if (!st->executed) return AsError(errhp)->Set(24338, "statement handle not executed");
    if (pos == 0 || pos > st->columns.size())
        return AsError(errhp)->Set(24334, "no descriptor for this position");
    auto* p = new Param;
    p->column = st->columns[pos - 1];
    *parmdpp = p;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    Session* s = AsSession(svchp);
    if (!s || !errhp || s->kind != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
    if (Unavailable(s, AsError(errhp))) return OCI_ERROR;
    if (s->End("COMMIT") != SQLITE_OK) return SqliteError(AsError(errhp), s->db);
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    Session* s = AsSession(svchp);
    if (!s || !errhp || s->kind != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
    if (Unavailable(s, AsError(errhp))) return OCI_ERROR;
    if (s->End("ROLLBACK") != SQLITE_OK) return SqliteError(AsError(errhp), s->db);
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIRowidToChar(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp,
                                    OCIError* errhp) {
    auto* rowid = reinterpret_cast<RowidDesc*>(rowidDesc);
    if (!rowid || !outbflp || !errhp || rowid->kind != OCI_DTYPE_ROWID) return OCI_INVALID_HANDLE;
    if (!rowid->set) return AsError(errhp)->Set(1410, "invalid ROWID");
    const std::string text = RowIdText(rowid->rowid);
    if (*outbflp < text.size()) {
        *outbflp = static_cast<ub2>(text.size());
        return AsError(errhp)->Set(1406, "fetched column value was truncated");
    }
    std::memcpy(outbfp, text.data(), text.size());
    *outbflp = static_cast<ub2>(text.size());
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                      oraub8* lenp) {
    Lob* lob = AsLob(locp);
    if (!svchp || !errhp || !lob || !lenp) return OCI_INVALID_HANDLE;
    if (Unavailable(AsSession(svchp), AsError(errhp))) return OCI_ERROR;
    if (!lob->set) return AsError(errhp)->Set(22275, "invalid LOB locator specified");
    if (lob->kind == OCI_DTYPE_FILE) {
        struct stat st {};
        if (stat(lob->snapshot.c_str(), &st) != 0)
            return AsError(errhp)->Set(
                22288, "file or LOB operation GETLENGTH failed\nNo such file or directory");
        *lenp = static_cast<oraub8>(st.st_size);
        return OCI_SUCCESS;
    }
    std::string content;
    if (!LobContent(lob, content))
        return AsError(errhp)->Set(22275, "invalid LOB locator specified");
    *lenp = lob->clob ? Utf16Units(content) : content.size();
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                 oraub8* byte_amtp, oraub8* char_amtp, oraub8 offset, void* bufp,
                                 oraub8 bufl, ub1 piece, void*, OCICallbackLobRead2 cbfp, ub2,
                                 ub1 csfrm) {
    Lob* lob = AsLob(locp);
    Error* err = AsError(errhp);
    if (!svchp || !err || !lob || !byte_amtp || !bufp) return OCI_INVALID_HANDLE;
    if (Unavailable(AsSession(svchp), err)) return OCI_ERROR;
    if (!lob->set) return err->Set(22275, "invalid LOB locator specified");
    if (piece != OCI_ONE_PIECE || cbfp)
        return err->Set(3001, "unimplemented feature (test double: polling or callback LOB reads)");
    if (offset == 0) return err->Set(24801, "illegal parameter value in OCI lob function");
    if (lob->kind == OCI_DTYPE_FILE) {
        if (lob->fd < 0)
            return err->Set(22289, "cannot perform FILEREAD operation on an unopened file or LOB");
        const oraub8 wanted = *byte_amtp ? std::min(*byte_amtp, bufl) : bufl;
        const long long n = ReadAt(lob->fd, bufp, static_cast<std::size_t>(wanted), static_cast<long long>(offset - 1));
        if (n < 0) return err->Set(22288, "file or LOB operation FILEREAD failed");
        *byte_amtp = static_cast<oraub8>(n);
        return n == 0 ? OCI_NO_DATA : OCI_SUCCESS;
    }
    std::string content;
    if (!LobContent(lob, content)) return err->Set(22275, "invalid LOB locator specified");
    if (lob->clob)
        content = ThroughDatabaseCharset(AsSession(svchp), content,
                                         lob->national && csfrm == SQLCS_NCHAR);
    if (!lob->clob) {
        if (offset > content.size()) {
            *byte_amtp = 0;
            return OCI_NO_DATA;
        }
        const oraub8 wanted = *byte_amtp ? std::min(*byte_amtp, bufl) : bufl;
        const oraub8 n = std::min<oraub8>(wanted, content.size() - (offset - 1));
        std::memcpy(bufp, content.data() + offset - 1, n);
        *byte_amtp = n;
        return OCI_SUCCESS;
    }
    // A CLOB's offset and amount count characters; whole characters go into the buffer.
    const std::size_t chars = Utf16Units(content);
    if (offset > chars) {
        *byte_amtp = 0;
        if (char_amtp) *char_amtp = 0;
        return OCI_NO_DATA;
    }
    const std::size_t from = Utf16Offset(content, offset - 1);
    const oraub8 limitChars =
        (*byte_amtp == 0 && char_amtp && *char_amtp) ? *char_amtp : ~oraub8{0};
    std::size_t to = from;
    oraub8 taken = 0;
    while (to < content.size() && taken < limitChars) {
        std::size_t next = to + 1;
        while (next < content.size() && (static_cast<unsigned char>(content[next]) & 0xC0) == 0x80)
            ++next;
        const std::size_t units = CharUnits(static_cast<unsigned char>(content[to]));
        if (next - from > bufl || (*byte_amtp && next - from > *byte_amtp) ||
            taken + units > limitChars)
            break;
        to = next;
        taken += units;
    }
    std::memcpy(bufp, content.data() + from, to - from);
    *byte_amtp = to - from;
    if (char_amtp) *char_amtp = taken;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCILobWrite2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                  oraub8* byte_amtp, oraub8* char_amtp, oraub8 offset, void* bufp,
                                  oraub8 buflen, ub1 piece, void*, OCICallbackLobWrite2 cbfp, ub2,
                                  ub1 csfrm) {
    Session* s = AsSession(svchp);
    Lob* lob = AsLob(locp);
    Error* err = AsError(errhp);
    if (!s || !err || !lob || !byte_amtp) return OCI_INVALID_HANDLE;
    if (Severed(s, err)) return OCI_ERROR;
    // Only the next piece of the write in progress may follow its first piece.
    const bool continuing = piece == OCI_NEXT_PIECE || piece == OCI_LAST_PIECE;
    if (s->streaming && !(continuing && s->streaming == lob))
        return err->Set(3127, "no new operations allowed until the active operation ends");
    if (cbfp) return err->Set(3001, "unimplemented feature (test double: callback LOB writes)");
    if (!lob->set || lob->kind != OCI_DTYPE_LOB)
        return err->Set(22275, "invalid LOB locator specified");
    if (!lob->writable || !s->Holds(lob->target.lockTable, lob->target.rowid))
        return err->Set(22920, "row containing the LOB value is not locked");
    auto fail = [&](sb4 code, const char* text) {
        // A failed piece ends the write: nothing of it is kept.
        lob->streaming = false;
        if (s->streaming == lob) s->streaming = nullptr;
        lob->content.clear();
        return err->Set(code, text);
    };
    switch (piece) {
        case OCI_ONE_PIECE:
        case OCI_FIRST_PIECE:
            if (lob->streaming) return fail(24854, "invalid pieceinfo provided");
            if (offset == 0) return err->Set(24801, "illegal parameter value in OCI lob function");
            if (!LobContent(lob, lob->content))
                return err->Set(22275, "invalid LOB locator specified");
            // The offset counts bytes of a BLOB and UCS-2 code units of a CLOB.
            lob->streamAt = lob->clob ? Utf16Offset(lob->content, offset - 1) : offset - 1;
            if (lob->clob && Utf16Units(lob->content) < offset - 1)
                lob->streamAt = lob->content.size() + (offset - 1 - Utf16Units(lob->content));
            // Amount 0 with a first piece: a stream of unknown length, ended by the last piece.
            lob->streamTotal = *byte_amtp ? *byte_amtp : (char_amtp ? *char_amtp : 0);
            lob->streamSent = 0;
            lob->streaming = piece == OCI_FIRST_PIECE;
            break;
        case OCI_NEXT_PIECE:
        case OCI_LAST_PIECE:
            if (!lob->streaming) return err->Set(24854, "invalid pieceinfo provided");
            if (buflen == 0)
                return fail(22923, "amount of data specified in streaming LOB write is 0");
            break;
        default:
            return err->Set(24854, "invalid pieceinfo provided");
    }
    if (piece == OCI_FIRST_PIECE && buflen == 0)
        return fail(22923, "amount of data specified in streaming LOB write is 0");
    // The client converts each buffer on its own: a CLOB's buffer holds whole characters.
    const std::string data =
        lob->clob
            ? ThroughDatabaseCharset(s, WholeCharacters(static_cast<const char*>(bufp), buflen),
                                     lob->national && csfrm == SQLCS_NCHAR)
            : std::string(static_cast<const char*>(bufp), buflen);
    // Overwrites from the offset on, as OCILobWrite2 does; a gap before it is filled with zeros
    // (a BLOB) or blanks (a CLOB).
    std::string& c = lob->content;
    const std::size_t at = static_cast<std::size_t>(lob->streamAt + lob->streamSent);
    if (c.size() < at) c.resize(at, lob->clob ? ' ' : '\0');
    c.replace(at, std::min(data.size(), c.size() - at), data);
    lob->streamSent += data.size();
    *byte_amtp = buflen;
    if (char_amtp && lob->clob) *char_amtp = Utf16Units(data);
    if (piece == OCI_FIRST_PIECE || piece == OCI_NEXT_PIECE) {
        s->streaming = lob;
        return OCI_NEED_DATA;
    }
    lob->streaming = false;
    s->streaming = nullptr;
    if (lob->streamTotal && lob->streamSent < lob->streamTotal) {
        c.clear();
        return err->Set(24811, "less data provided for writing than indicated");
    }
    const std::string sql = "UPDATE \"" + lob->target.table + "\" SET \"" + lob->target.column +
                            "\" = ? WHERE rowid = ?";
    // Writing a LOB's content is no DML: no trigger fires.
    struct NoTriggers {
        sqlite3* db;
        explicit NoTriggers(sqlite3* d) : db(d) {
            sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        }
        ~NoTriggers() { sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr); }
    } noTriggers(s->db);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(s->db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return SqliteError(err, s->db);
    SqliteStmt stmt(raw);
    if (lob->clob)
        sqlite3_bind_text(stmt.get(), 1, c.data(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_blob(stmt.get(), 1, c.data(), static_cast<int>(c.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt.get(), 2, lob->target.rowid);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) return SqliteError(err, s->db);
    c.clear();
    c.shrink_to_fit();
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCILobFileOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep,
                                    ub1 mode) {
    Lob* lob = AsLob(filep);
    Error* err = AsError(errhp);
    if (!svchp || !err || !lob || lob->kind != OCI_DTYPE_FILE) return OCI_INVALID_HANDLE;
    if (Unavailable(AsSession(svchp), err)) return OCI_ERROR;
    if (!lob->set) return err->Set(22275, "invalid LOB locator specified");
    if (mode != OCI_FILE_READONLY)
        return err->Set(
            22286, "insufficient privileges on file or directory to perform FILEOPEN operation");
    if (lob->fd >= 0)
        return err->Set(22290, "operation would exceed the maximum number of opened files or LOBs");
    lob->fd = OpenForReading(lob->snapshot);
    if (lob->fd < 0)
        return err->Set(22288, "file or LOB operation FILEOPEN failed\nNo such file or directory");
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCILobFileClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep) {
    Lob* lob = AsLob(filep);
    if (!svchp || !errhp || !lob || lob->kind != OCI_DTYPE_FILE) return OCI_INVALID_HANDLE;
    if (lob->fd >= 0) CloseFile(lob->fd);
    lob->fd = -1;
    return OCI_SUCCESS;
}

QUILLAN_EXPORT sword OCIBreak(void* hndlp, OCIError* errhp) {
    auto* s = static_cast<Session*>(hndlp);
    if (!s || !errhp || s->kind != OCI_HTYPE_SVCCTX) return OCI_INVALID_HANDLE;
    s->breakRequested = true;
    return OCI_SUCCESS;
}

// Not OCI: for tests, `user` (as the logon gives it) may read the dynamic performance view
// `view` (V$SESSION, V$TRANSACTION) of the database on `path`.
QUILLAN_EXPORT void QuillanOciDoubleGrant(const char* path, const char* user, const char* view) {
    std::lock_guard<std::mutex> guard(TheSessions().mutex);
    TheSessions().grants.emplace(path, Upper(user), Upper(view));
}

// Not OCI: for tests, the database on `path` has the character set `charset` (WE8ISO8859P1 or
// AL32UTF8, the default) from now on.
QUILLAN_EXPORT void QuillanOciDoubleDatabaseCharset(const char* path, const char* charset) {
    std::lock_guard<std::mutex> guard(TheSessions().mutex);
    if (Upper(charset) == "WE8ISO8859P1")
        TheSessions().latin1.insert(path);
    else
        TheSessions().latin1.erase(path);
}

// Not OCI: for tests, every later logon takes `ms` milliseconds.
QUILLAN_EXPORT void QuillanOciDoubleLogonDelay(int ms) { logonDelayMs = ms; }

// Not OCI: for tests, the server of every session on `path` goes away. Its transactions are
// rolled back and its locks released, as a server does for a session whose client is gone.
QUILLAN_EXPORT void QuillanOciDoubleSever(const char* path) {
    std::lock_guard<std::mutex> guard(TheSessions().mutex);
    for (Session* s : TheSessions().open) {
        if (s->path != path || s->severed) continue;
        s->End("ROLLBACK");
        s->severed = 1;
    }
}

}  // extern "C"
