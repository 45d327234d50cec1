// The Oracle driver on the Oracle Call Interface of an installed client, loaded at run time.
//
// The window's statements run as they are: rowid, USER_TABLES and FOR UPDATE NOWAIT are Oracle's
// own. Every value but a LOB travels as text in formats the session fixes at logon, so the
// client's NLS settings change nothing; the environment is created for AL32UTF8. Rows come by
// array fetch with prefetch; a LOB column comes as a locator whose length is asked without reading
// the content, and LOB contents move in pieces through their locators.

#include "platform/data/drivers/oracle/OracleDriver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/data/DataTexts.h"
#include "platform/data/drivers/SqlSelect.h"
#include "platform/data/drivers/oracle/OciLibrary.h"
#include "platform/data/drivers/oracle/OracleSql.h"
#include "platform/data/drivers/oracle/OracleTexts.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

using namespace oci;
using ora::ColumnType;

constexpr ub4 kPrefetchRows = 256;
constexpr const char* kApplySavepoint = "quillan_apply";

const OraText* Text(const std::string& s) { return reinterpret_cast<const OraText*>(s.data()); }

std::string TrimmedMessage(std::string s) {
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// Frees a handle of one kind through the loaded library.
template <class T, ub4 Kind>
struct HandleFree {
    OCIHandleFree_t free = nullptr;
    void operator()(T* handle) const noexcept { free(handle, Kind); }
};

// One logon: the environment, its error handle and the session. Every call's status goes through
// Check, which turns a failure into the program's error.
class OciSession {
public:
    // `module` is what other sessions see of this one in V$SESSION.MODULE.
    OciSession(std::shared_ptr<const ora::OciLibrary> library, const ConnectParams& params,
               const char* module)
        : library_(std::move(library)),
          f_(library_->Api()),
          env_(nullptr, {f_.OCIHandleFree}),
          err_(nullptr, {f_.OCIHandleFree}),
          breakErr_(nullptr, {f_.OCIHandleFree}) {
        OCIEnv* env = nullptr;
        const sword created = f_.OCIEnvNlsCreate(&env, OCI_THREADED, nullptr, nullptr, nullptr,
                                                 nullptr, 0, nullptr, AL32UTF8, AL32UTF8);
        env_.reset(env);
        // OCI_SUCCESS_WITH_INFO is a success with a note (an NLS setting, say) worth no failure.
        if ((created != OCI_SUCCESS && created != OCI_SUCCESS_WITH_INFO) || !env_)
            throw EOracleError(
                0, texts::Format(texts::kOracleEnvironmentFailed, std::to_string(created)));
        void* err = nullptr;
        if (f_.OCIHandleAlloc(env_.get(), &err, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
            throw EOracleError(
                0, texts::Format(texts::kOracleCallFailed, "OCIHandleAlloc", "OCI_HTYPE_ERROR"));
        err_.reset(static_cast<OCIError*>(err));
        // A second error handle for OCIBreak, called from another thread than the call it ends.
        if (f_.OCIHandleAlloc(env_.get(), &err, OCI_HTYPE_ERROR, 0, nullptr) != OCI_SUCCESS)
            throw EOracleError(
                0, texts::Format(texts::kOracleCallFailed, "OCIHandleAlloc", "OCI_HTYPE_ERROR"));
        breakErr_.reset(static_cast<OCIError*>(err));
        const std::string user = win32::AnsiToUtf8(params.user);
        const std::string password = win32::AnsiToUtf8(params.password);
        const std::string database = win32::AnsiToUtf8(params.database);
        const sword status =
            f_.OCILogon2(env_.get(), err_.get(), &svc_, Text(user), static_cast<ub4>(user.size()),
                         Text(password), static_cast<ub4>(password.size()), Text(database),
                         static_cast<ub4>(database.size()), OCI_DEFAULT);
        if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) {
            svc_ = nullptr;
            const auto [code, text] = LastError();
            throw EOracleError(code,
                               texts::Format(texts::kOracleConnectFailed, win32::Utf8ToAnsi(text)),
                               {{}, ora::NativeCode(code), {}});
        }
        // The schema is the user's: unquoted user names are upper case in the dictionary.
        identity_ = "oracle://" + ora::DictionaryName(user) + "@" + database;
        // The program's name for other tools (and our own lock message) to show. It travels
        // with the next call to the server; a client that refuses it costs only that name.
        void* userSession = nullptr;
        if (f_.OCIAttrGet(svc_, OCI_HTYPE_SVCCTX, &userSession, nullptr, OCI_ATTR_SESSION, Err()) ==
                OCI_SUCCESS &&
            userSession)
            f_.OCIAttrSet(userSession, OCI_HTYPE_SESSION, const_cast<char*>(module),
                          static_cast<ub4>(std::strlen(module)), OCI_ATTR_MODULE, Err());
    }
    ~OciSession() { Close(); }
    OciSession(const OciSession&) = delete;
    OciSession& operator=(const OciSession&) = delete;

    const ora::OciFunctions& F() const noexcept { return f_; }
    OCIEnv* Env() const noexcept { return env_.get(); }
    OCIError* Err() const noexcept { return err_.get(); }
    OCISvcCtx* Svc() const noexcept { return svc_; }
    bool Open() const noexcept { return svc_ && !lost_; }
    const std::string& Identity() const noexcept { return identity_; }

    // Ends the session, undoing what was not committed (logging off alone would commit it).
    void Close() noexcept {
        if (!svc_) return;
        if (!lost_) f_.OCITransRollback(svc_, Err(), OCI_DEFAULT);
        f_.OCILogoff(svc_, Err());
        svc_ = nullptr;
    }

    void CheckOpen() const {
        if (!Open()) RaiseLost(lostText_);
    }

    // Ends the call another thread is making on this session (it fails with ORA-01013).
    void Interrupt() noexcept {
        if (svc_) f_.OCIBreak(svc_, breakErr_.get());
    }

    // The status when the call succeeded (also OCI_NEED_DATA and OCI_NO_DATA, which callers
    // expect); the server's error otherwise.
    sword Check(sword status, const char* call, const std::string& sql = {}) {
        switch (status) {
            case OCI_SUCCESS:
            case OCI_SUCCESS_WITH_INFO:
            case OCI_NEED_DATA:
            case OCI_NO_DATA:
                return status;
            case OCI_ERROR:
                break;
            default:
                throw EOracleError(
                    0, texts::Format(texts::kOracleCallFailed, call, std::to_string(status)));
        }
        const auto [code, text] = LastError();
        const int programCode = ora::ProgramErrorCode(code);
        TDatabaseErrorDetail detail{
            programCode == kOraUniqueViolated ? win32::Utf8ToAnsi(ora::ConstraintOf(text)) : "",
            ora::NativeCode(code), win32::Utf8ToAnsi(sql)};
        if (programCode == kOraConnectionLost) {
            lost_ = true;
            lostText_ = text;
            RaiseLost(text, std::move(detail));
        }
        throw EOracleError(
            programCode, win32::Utf8ToAnsi(DatabaseErrorMessage(ora::OracleErrorKind(code), text)),
            std::move(detail));
    }

private:
    [[noreturn]] static void RaiseLost(const std::string& why, TDatabaseErrorDetail detail = {}) {
        throw EOracleError(kOraConnectionLost,
                           texts::Format(texts::kOracleConnectionLost, win32::Utf8ToAnsi(why)),
                           std::move(detail));
    }

    std::pair<int, std::string> LastError() const {
        sb4 code = 0;
        OraText buffer[3072] = {};
        if (f_.OCIErrorGet(Err(), 1, nullptr, &code, buffer, sizeof buffer, OCI_HTYPE_ERROR) !=
            OCI_SUCCESS)
            return {0, "(no error text)"};
        return {code, TrimmedMessage(reinterpret_cast<const char*>(buffer))};
    }

    std::shared_ptr<const ora::OciLibrary> library_;
    const ora::OciFunctions& f_;
    std::unique_ptr<OCIEnv, HandleFree<OCIEnv, OCI_HTYPE_ENV>> env_;
    std::unique_ptr<OCIError, HandleFree<OCIError, OCI_HTYPE_ERROR>> err_;  // freed before env_
    std::unique_ptr<OCIError, HandleFree<OCIError, OCI_HTYPE_ERROR>> breakErr_;
    OCISvcCtx* svc_ = nullptr;
    bool lost_ = false;
    std::string lostText_;
    std::string identity_;
};

// A descriptor (LOB locator, BFILE locator, ROWID), freed with its kind.
class Descriptor {
public:
    Descriptor(OciSession& s, ub4 type) : s_(&s), type_(type) {
        if (s.F().OCIDescriptorAlloc(s.Env(), &p_, type, 0, nullptr) != OCI_SUCCESS)
            throw EOracleError(0, texts::Format(texts::kOracleCallFailed, "OCIDescriptorAlloc",
                                                std::to_string(type)));
    }
    ~Descriptor() {
        if (p_) s_->F().OCIDescriptorFree(p_, type_);
    }
    Descriptor(Descriptor&& o) noexcept
        : s_(o.s_), type_(o.type_), p_(std::exchange(o.p_, nullptr)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    template <class T>
    T* As() const noexcept {
        return static_cast<T*>(p_);
    }
    // The address OCI writes a locator pointer through (defines and returning binds).
    void** Slot() noexcept { return &p_; }

private:
    OciSession* s_;
    ub4 type_;
    void* p_ = nullptr;
};

ub4 LocatorKind(ub2 dataType) { return dataType == SQLT_BFILEE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB; }

// A described column of a statement.
struct Described {
    std::string name;
    std::string typeName;  // of an object type or REF
    ColumnType type;
    bool nullable = true;
    ub1 charsetForm = SQLCS_IMPLICIT;
};

// Binds and defines of NCHAR, NVARCHAR2 and NCLOB columns say so: the client converts them through
// the national character set, not the database's.
void SetNationalForm(OciSession& s, void* handle, ub4 kind, ub1 form, const std::string& sql) {
    if (form != SQLCS_NCHAR) return;
    s.Check(s.F().OCIAttrSet(handle, kind, &form, 0, OCI_ATTR_CHARSET_FORM, s.Err()),
            "OCIAttrSet(OCI_ATTR_CHARSET_FORM)", sql);
}

// One prepared statement with the binds and defines it owns.
class Statement {
public:
    Statement(OciSession& s, std::string sql) : s_(s), sql_(std::move(sql)) {
        s_.Check(s_.F().OCIStmtPrepare2(s_.Svc(), &stmt_, s_.Err(), Text(sql_),
                                        static_cast<ub4>(sql_.size()), nullptr, 0, OCI_NTV_SYNTAX,
                                        OCI_DEFAULT),
                 "OCIStmtPrepare2", sql_);
    }
    ~Statement() {
        if (stmt_) s_.F().OCIStmtRelease(stmt_, s_.Err(), nullptr, 0, OCI_DEFAULT);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    OCIStmt* Handle() const noexcept { return stmt_; }
    const std::string& Sql() const noexcept { return sql_; }

    // Binds the next position: a text (SQLT_CHR; null when `value` is null) or whole long data,
    // in the national character set when `form` says so.
    void BindText(const std::string* value, ub2 type = SQLT_CHR, ub1 form = SQLCS_IMPLICIT) {
        indicators_.push_back(value ? 0 : -1);
        texts_.push_back(value ? *value : std::string());
        std::string& held = texts_.back();
        OCIBind* bind = nullptr;
        s_.Check(s_.F().OCIBindByPos(stmt_, &bind, s_.Err(), ++binds_, held.data(),
                                     static_cast<sb4>(held.size()), type, &indicators_.back(),
                                     nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                 "OCIBindByPos", sql_);
        SetNationalForm(s_, bind, OCI_HTYPE_BIND, form, sql_);
    }
    // Defines one select-list position of a single-row fetch.
    void DefineOne(ub4 position, void* into, sb4 size, ub2 type, sb2* indicator,
                   ub1 form = SQLCS_IMPLICIT) {
        OCIDefine* define = nullptr;
        s_.Check(s_.F().OCIDefineByPos(stmt_, &define, s_.Err(), position, into, size, type,
                                       indicator, nullptr, nullptr, OCI_DEFAULT),
                 "OCIDefineByPos", sql_);
        SetNationalForm(s_, define, OCI_HTYPE_DEFINE, form, sql_);
    }

    void SetPrefetch(ub4 rows) {
        s_.Check(
            s_.F().OCIAttrSet(stmt_, OCI_HTYPE_STMT, &rows, 0, OCI_ATTR_PREFETCH_ROWS, s_.Err()),
            "OCIAttrSet", sql_);
    }

    // Runs the statement; OCI_NO_DATA when a query with iters 1 found no row.
    sword Execute(ub4 iters, ub4 mode = OCI_DEFAULT) {
        return s_.Check(
            s_.F().OCIStmtExecute(s_.Svc(), stmt_, s_.Err(), iters, 0, nullptr, nullptr, mode),
            "OCIStmtExecute", sql_);
    }

    ub4 Ub4(ub4 attribute) {
        ub4 value = 0;
        s_.Check(s_.F().OCIAttrGet(stmt_, OCI_HTYPE_STMT, &value, nullptr, attribute, s_.Err()),
                 "OCIAttrGet");
        return value;
    }

    // The ROWID of the row the last INSERT, UPDATE or DELETE processed.
    std::string RowId() {
        Descriptor rowid(s_, OCI_DTYPE_ROWID);
        s_.Check(s_.F().OCIAttrGet(stmt_, OCI_HTYPE_STMT, rowid.As<OCIRowid>(), nullptr,
                                   OCI_ATTR_ROWID, s_.Err()),
                 "OCIAttrGet(OCI_ATTR_ROWID)", sql_);
        OraText text[128] = {};
        ub2 length = sizeof text;
        s_.Check(s_.F().OCIRowidToChar(rowid.As<OCIRowid>(), text, &length, s_.Err()),
                 "OCIRowidToChar");
        return std::string(reinterpret_cast<const char*>(text), length);
    }

    // The select list, after an execute (also one in OCI_DESCRIBE_ONLY mode).
    std::vector<Described> Describe() {
        ub4 count = 0;
        s_.Check(s_.F().OCIAttrGet(stmt_, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT,
                                   s_.Err()),
                 "OCIAttrGet");
        std::vector<Described> out;
        for (ub4 pos = 1; pos <= count; ++pos) {
            void* param = nullptr;
            s_.Check(s_.F().OCIParamGet(stmt_, OCI_HTYPE_STMT, s_.Err(), &param, pos),
                     "OCIParamGet", sql_);
            struct Free {
                OciSession& s;
                void* p;
                ~Free() { s.F().OCIDescriptorFree(p, OCI_DTYPE_PARAM); }
            } freeParam{s_, param};
            Described d;
            OraText* name = nullptr;
            ub4 nameLength = 0;
            ub2 dataSize = 0, charSize = 0;
            sb2 precision = 0;
            sb1 scale = 0;
            ub1 isNull = 1;
            auto get = [&](void* into, ub4 attribute) {
                s_.Check(s_.F().OCIAttrGet(param, OCI_DTYPE_PARAM, into,
                                           attribute == OCI_ATTR_NAME ? &nameLength : nullptr,
                                           attribute, s_.Err()),
                         "OCIAttrGet", sql_);
            };
            get(&name, OCI_ATTR_NAME);
            get(&d.type.dataType, OCI_ATTR_DATA_TYPE);
            get(&dataSize, OCI_ATTR_DATA_SIZE);
            get(&precision, OCI_ATTR_PRECISION);
            get(&scale, OCI_ATTR_SCALE);
            get(&charSize, OCI_ATTR_CHAR_SIZE);
            get(&isNull, OCI_ATTR_IS_NULL);
            get(&d.charsetForm, OCI_ATTR_CHARSET_FORM);
            d.name.assign(reinterpret_cast<const char*>(name), nameLength);
            if (d.type.dataType == SQLT_NTY || d.type.dataType == SQLT_REF) {
                OraText* typeName = nullptr;
                ub4 typeNameLength = 0;
                s_.Check(s_.F().OCIAttrGet(param, OCI_DTYPE_PARAM, &typeName, &typeNameLength,
                                           OCI_ATTR_TYPE_NAME, s_.Err()),
                         "OCIAttrGet", sql_);
                d.typeName.assign(reinterpret_cast<const char*>(typeName), typeNameLength);
            }
            d.type.dataSize = dataSize;
            d.type.precision = precision;
            d.type.scale = scale;
            d.type.charSize = charSize;
            d.nullable = isNull != 0;
            out.push_back(std::move(d));
        }
        return out;
    }

private:
    OciSession& s_;
    std::string sql_;
    OCIStmt* stmt_ = nullptr;
    ub4 binds_ = 0;
    std::deque<std::string> texts_;  // deques: bound addresses stay put
    std::deque<sb2> indicators_;
};

// The first row of a short query with text binds, each of `columns` columns as text (nothing for
// NULL); no row: an empty vector.
std::vector<std::optional<std::string>> QueryRow(OciSession& s, const std::string& sql,
                                                 const std::vector<std::string>& binds,
                                                 std::size_t columns) {
    constexpr sb4 kWidth = 512;
    Statement stmt(s, sql);
    for (const std::string& b : binds) stmt.BindText(&b);
    std::vector<char> buffer(columns * kWidth, '\0');
    std::vector<sb2> indicators(columns, 0);
    for (std::size_t k = 0; k < columns; ++k)
        stmt.DefineOne(static_cast<ub4>(k + 1), buffer.data() + k * kWidth, kWidth, SQLT_STR,
                       &indicators[k]);
    if (stmt.Execute(1) == OCI_NO_DATA) return {};
    std::vector<std::optional<std::string>> row(columns);
    for (std::size_t k = 0; k < columns; ++k)
        if (indicators[k] != -1) row[k] = std::string(buffer.data() + k * kWidth);
    return row;
}

// The fetch buffers of a statement's select list: `rows` rows per fetch, texts or locators.
class FetchBuffers {
public:
    FetchBuffers(OciSession& s, Statement& stmt, const std::vector<Described>& columns, int rows)
        : rows_(rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            Column c;
            c.name = columns[i].name;
            c.type = columns[i].type;
            if (!ora::IsKnownType(c.type.dataType)) {
                // Not fetched: every row shows the type's name.
                c.unknown = ora::UnknownTypeText(c.type.dataType, columns[i].typeName);
                columns_.push_back(std::move(c));
                continue;
            }
            c.charsetForm = columns[i].charsetForm;
            c.spec = ora::DefineFor(c.type);
            int size = 0;
            c.field = ora::IsRowIdType(c.type.dataType) ? ftString : ora::FieldTypeOf(c.type, size);
            c.indicators.resize(static_cast<std::size_t>(rows));
            c.lengths.resize(static_cast<std::size_t>(rows));
            c.codes.resize(static_cast<std::size_t>(rows));
            void* into = nullptr;
            if (ora::IsLobType(c.type.dataType)) {
                for (int r = 0; r < rows; ++r)
                    c.locators.emplace_back(s, LocatorKind(c.type.dataType));
                c.pointers.resize(static_cast<std::size_t>(rows));
                for (int r = 0; r < rows; ++r)
                    c.pointers[static_cast<std::size_t>(r)] =
                        *c.locators[static_cast<std::size_t>(r)].Slot();
                into = c.pointers.data();
            } else {
                c.data.resize(static_cast<std::size_t>(c.spec.width) *
                              static_cast<std::size_t>(rows));
                into = c.data.data();
            }
            columns_.push_back(std::move(c));
            Column& held = columns_.back();
            // OCIDefineByPos2: a LONG's buffer and lengths go beyond the 16 bits of
            // OCIDefineByPos. With indicators and return codes, a value cut short comes with
            // OCI_SUCCESS_WITH_INFO and the code 1406 in its row, read in ValueAt.
            OCIDefine* define = nullptr;
            s.Check(s.F().OCIDefineByPos2(stmt.Handle(), &define, s.Err(), static_cast<ub4>(i + 1),
                                          into, held.spec.width, held.spec.externalType,
                                          held.indicators.data(), held.lengths.data(),
                                          held.codes.data(), OCI_DEFAULT),
                    "OCIDefineByPos2", stmt.Sql());
            SetNationalForm(s, define, OCI_HTYPE_DEFINE, held.charsetForm, stmt.Sql());
        }
    }

    int Rows() const noexcept { return rows_; }
    std::size_t Count() const noexcept { return columns_.size(); }
    bool IsNull(std::size_t column, int row) const {
        const Column& c = columns_[column];
        return c.unknown.empty() && c.indicators[static_cast<std::size_t>(row)] == -1;
    }
    std::string TextAt(std::size_t column, int row) const {
        const Column& c = columns_[column];
        const char* p =
            c.data.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(c.spec.width);
        return std::string(p, strnlen(p, static_cast<std::size_t>(c.spec.width)));
    }
    bool Truncated(std::size_t column, int row) const {
        return columns_[column].codes[static_cast<std::size_t>(row)] == 1406;
    }
    // A row identifier: never used cut short.
    std::string WholeTextAt(std::size_t column, int row) const {
        if (Truncated(column, row))
            throw EOracleError(1406,
                               texts::Format(texts::kOracleValueTruncated,
                                             win32::Utf8ToAnsi(columns_[column].name),
                                             std::to_string(columns_[column].spec.width - 1)));
        return TextAt(column, row);
    }
    // The cache's value of one cell; a LOB as its length, asked through its locator. A value the
    // client cut short is refused, never shown or written back shorter than it is.
    Value ValueAt(OciSession& s, std::size_t column, int row) const {
        if (IsNull(column, row)) return {};
        const Column& c = columns_[column];
        if (!c.unknown.empty()) return c.unknown;
        if (Truncated(column, row)) {
            const bool isLong = c.spec.externalType == SQLT_LVC || c.spec.externalType == SQLT_LVB;
            throw EOracleError(
                1406, isLong
                          ? texts::Format(texts::kOracleLongTooLarge, win32::Utf8ToAnsi(c.name),
                                          std::to_string(ora::kLongBytes >> 20))
                          : texts::Format(texts::kOracleValueTruncated, win32::Utf8ToAnsi(c.name),
                                          std::to_string(c.spec.width - 1)));
        }
        if (c.spec.externalType == SQLT_LVC || c.spec.externalType == SQLT_LVB) {
            const std::string_view bytes = LongAt(column, row);
            return ora::LongToValue(c.type.dataType, bytes.data(), bytes.size());
        }
        if (!ora::IsLobType(c.type.dataType)) return ora::TextToValue(c.field, TextAt(column, row));
        oraub8 length = 0;
        auto* locator = static_cast<OCILobLocator*>(c.pointers[static_cast<std::size_t>(row)]);
        try {
            s.Check(s.F().OCILobGetLength2(s.Svc(), s.Err(), locator, &length), "OCILobGetLength2");
        } catch (const EOracleError& e) {
            // A BFILE whose file or directory is gone is that cell's problem, not the table's:
            // it shows as missing, and saving it to a file names the server's reason.
            if (c.type.dataType != SQLT_BFILEE || e.ErrorCode() == kOraConnectionLost) throw;
            return DbBlob{DbBlob::kMissing};
        }
        return DbBlob{static_cast<std::int64_t>(length)};
    }

    // The whole of a fetched LONG or LONG RAW value (checked by ValueAt first).
    std::string_view LongAt(std::size_t column, int row) const {
        const Column& c = columns_[column];
        const char* p =
            c.data.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(c.spec.width);
        sb4 length = 0;
        std::memcpy(&length, p, sizeof length);
        return {p + sizeof length, static_cast<std::size_t>(std::max(length, 0))};
    }

private:
    struct Column {
        std::string name;
        std::string unknown;  // the cell text of a type that is not fetched
        ColumnType type;
        ub1 charsetForm = SQLCS_IMPLICIT;
        TFieldType field = ftUnknown;
        ora::DefineSpec spec;
        std::vector<char> data;
        std::vector<sb2> indicators;
        std::vector<ub4> lengths;
        std::vector<ub2> codes;
        std::vector<Descriptor> locators;
        std::vector<void*> pointers;
    };
    int rows_;
    std::deque<Column> columns_;
};

class OraConnection;

class OraCursor final : public Cursor {
public:
    OraCursor(OraConnection* owner, std::shared_ptr<OciSession> session,
              std::unique_ptr<Statement> stmt, std::vector<ColumnDesc> columns,
              std::unique_ptr<FetchBuffers> buffers, int rowIdPos, std::string table,
              std::string readOnlyWhy)
        : owner_(owner),
          session_(std::move(session)),
          stmt_(std::move(stmt)),
          columns_(std::move(columns)),
          buffers_(std::move(buffers)),
          rowIdPos_(rowIdPos),
          table_(std::move(table)),
          readOnlyWhy_(std::move(readOnlyWhy)) {}
    ~OraCursor() override;

    const std::vector<ColumnDesc>& Columns() const override { return columns_; }
    bool HasRowId() const override { return rowIdPos_ >= 0; }
    const std::string& Table() const override { return table_; }
    std::string ReadOnlyReason() const override { return readOnlyWhy_; }

    bool Next(std::string& rowId, std::vector<Value>& values) override {
        while (at_ >= fetched_) {
            if (done_ || !stmt_) return false;
            session_->CheckOpen();
            const sword status =
                session_->Check(session_->F().OCIStmtFetch2(stmt_->Handle(), session_->Err(),
                                                            static_cast<ub4>(buffers_->Rows()),
                                                            OCI_FETCH_NEXT, 0, OCI_DEFAULT),
                                "OCIStmtFetch2", stmt_->Sql());
            fetched_ = static_cast<int>(stmt_->Ub4(OCI_ATTR_ROWS_FETCHED));
            at_ = 0;
            if (status == OCI_NO_DATA) done_ = true;
            if (fetched_ == 0 && done_) {
                Close();
                return false;
            }
        }
        const int row = at_++;
        rowId.clear();
        values.clear();
        for (std::size_t i = 0; i < buffers_->Count(); ++i) {
            if (static_cast<int>(i) == rowIdPos_) {
                rowId = buffers_->WholeTextAt(i, row);
                continue;
            }
            values.push_back(buffers_->ValueAt(*session_, i, row));
        }
        return true;
    }

    // Gives the statement back before the session ends; the rows fetched so far stay handed out.
    void Close() noexcept {
        buffers_.reset();
        stmt_.reset();
        done_ = true;
        fetched_ = at_ = 0;
    }
    void Detach() noexcept {
        owner_ = nullptr;
        Close();
    }

private:
    OraConnection* owner_;
    std::shared_ptr<OciSession> session_;
    std::unique_ptr<Statement> stmt_;
    std::vector<ColumnDesc> columns_;
    std::unique_ptr<FetchBuffers> buffers_;
    int rowIdPos_;
    std::string table_;
    std::string readOnlyWhy_;
    int fetched_ = 0, at_ = 0;
    bool done_ = false;
};

// Reads a LOB through its locator: BLOB and BFILE by byte offset, CLOB and NCLOB in sequence
// (their offsets count characters, the caller's count bytes of UTF-8). A CLOB's size in bytes is
// known only by reading it: it is read through once when opened, and kept when it is small.
class OraBlobReader final : public BlobReader {
public:
    OraBlobReader(std::shared_ptr<OciSession> session, Descriptor locator, ub2 dataType,
                  ub1 charsetForm, std::int64_t length)
        : s_(std::move(session)),
          locator_(std::move(locator)),
          dataType_(dataType),
          form_(charsetForm),
          length_(length),
          size_(length) {
        if (dataType_ == SQLT_BFILEE && length_ > 0) {
            s_->Check(s_->F().OCILobFileOpen(s_->Svc(), s_->Err(), locator_.As<OCILobLocator>(),
                                             OCI_FILE_READONLY),
                      "OCILobFileOpen");
            fileOpen_ = true;
        }
        if (dataType_ == SQLT_CLOB) Measure();
    }
    ~OraBlobReader() override {
        if (fileOpen_ && s_->Open())
            s_->F().OCILobFileClose(s_->Svc(), s_->Err(), locator_.As<OCILobLocator>());
    }

    // Bytes (of UTF-8 for a CLOB).
    std::int64_t Size() const override { return size_; }

    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override {
        if (length == 0 || offset < 0 || offset >= size_) return 0;
        if (kept_) {
            const std::size_t n =
                std::min(length, kept_->size() - static_cast<std::size_t>(offset));
            std::memcpy(buffer, kept_->data() + offset, n);
            return n;
        }
        s_->CheckOpen();
        if (dataType_ != SQLT_CLOB)
            return Piece(static_cast<oraub8>(offset) + 1, buffer, length, nullptr);
        if (offset != nextByte_) {
            // Back to the start and forward to the byte asked for.
            Rewind();
            std::string skip(std::min<std::size_t>(length, std::size_t{1} << 16), '\0');
            while (nextByte_ < offset) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
                    offset - nextByte_, static_cast<std::int64_t>(skip.size())));
                if (ReadText(skip.data(), want) == 0) return 0;
            }
        }
        return ReadText(buffer, length);
    }

private:
    void Measure() {
        std::string chunk(BlobContent::kChunkSize, '\0');
        std::string small;
        bool keep = true;
        size_ = 0;
        while (const std::size_t n = ReadText(chunk.data(), chunk.size())) {
            size_ += static_cast<std::int64_t>(n);
            if (keep && size_ <= BlobContent::kMemoryThreshold) {
                small.append(chunk.data(), n);
            } else if (keep) {
                keep = false;
                std::string().swap(small);
            }
        }
        if (keep) kept_ = std::move(small);
        Rewind();
    }

    void Rewind() {
        nextByte_ = 0;
        nextChar_ = 1;
    }

    std::size_t ReadText(char* buffer, std::size_t length) {
        if (nextChar_ > length_) return 0;
        oraub8 chars = 0;
        const std::size_t n = Piece(nextChar_, buffer, length, &chars);
        nextChar_ += static_cast<std::int64_t>(chars);
        nextByte_ += static_cast<std::int64_t>(n);
        return n;
    }

    std::size_t Piece(oraub8 offset, char* buffer, std::size_t length, oraub8* chars) {
        oraub8 bytes = length;
        oraub8 charAmount = 0;
        const sword status = s_->Check(
            s_->F().OCILobRead2(s_->Svc(), s_->Err(), locator_.As<OCILobLocator>(), &bytes,
                                &charAmount, offset, buffer, length, OCI_ONE_PIECE, nullptr,
                                nullptr, dataType_ == SQLT_CLOB ? AL32UTF8 : 0, form_),
            "OCILobRead2");
        if (status == OCI_NO_DATA) bytes = charAmount = 0;
        if (chars) *chars = charAmount;
        return static_cast<std::size_t>(bytes);
    }

    std::shared_ptr<OciSession> s_;
    Descriptor locator_;
    ub2 dataType_;
    ub1 form_;
    std::int64_t length_;              // as the server counts: bytes, or characters of a CLOB
    std::int64_t size_;                // bytes
    std::optional<std::string> kept_;  // a small CLOB, read while measuring it
    bool fileOpen_ = false;
    std::int64_t nextByte_ = 0, nextChar_ = 1;
};

// A LONG RAW's content: it comes only whole with its row, and is read from what was fetched.
class FetchedBlobReader final : public BlobReader {
public:
    explicit FetchedBlobReader(BlobPtr content) : content_(std::move(content)) {}
    std::int64_t Size() const override { return content_->Size(); }
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override {
        if (offset < 0 || offset >= content_->Size()) return 0;
        return content_->Read(offset, buffer, length);
    }

private:
    BlobPtr content_;
};

// Views in Oracle's dialect: "contains" folds letter case only (LOWER on both sides). Oracle
// before 12c has no row limit clause, so a view's first page is not cut short here.
class OraDialect final : public ViewDialect {
public:
    // `isLong` tells a LONG or LONG RAW column of the table.
    explicit OraDialect(std::function<bool(const ColumnDesc&)> isLong)
        : isLong_(std::move(isLong)) {}
    std::string Placeholder(std::size_t n) const override { return ":" + std::to_string(n); }
    std::string Ref(const ColumnDesc& c) const override {
        if (c.column.empty()) throw EDatabaseError(texts::Format(texts::kColumnNotShapeable, win32::Utf8ToAnsi(c.name)));
        return QuoteIdent(c.column);
    }
    // A LONG is no LOB and may be no function's argument (ORA-00997): SQL has no way to measure
    // one, so its size takes no part in a sort or a condition.
    std::string SizeOf(const ColumnDesc& c, const std::string& ref) const override {
        if (isLong_(c))
            throw EDatabaseError(
                texts::Format(texts::kOracleLongHasNoSize, win32::Utf8ToAnsi(c.name)));
        return "DBMS_LOB.GETLENGTH(" + ref + ")";
    }
    // Nor is a LONG's text searched by SQL: a find leaves it out, as it leaves out a BLOB, and goes
    // on in the other columns (the rows already read are searched in it all the same); a
    // "contains" condition on it alone says so.
    bool SearchesText(const ColumnDesc& c) const override { return !isLong_(c); }
    std::string Contains(const ColumnDesc& c, const std::string& ref,
                         const std::string& param) const override {
        if (isLong_(c))
            throw EDatabaseError(
                texts::Format(texts::kOracleLongNotSearchable, win32::Utf8ToAnsi(c.name)));
        return "INSTR(LOWER(" + ref + "), LOWER(" + param + ")) > 0";
    }
    Value ContainsOperand(const std::string& text) const override { return text; }
    // Values are bound as text: a number is compared as a number.
    std::string Compare(const std::string& expr, const char* op, const std::string& param,
                        const Value& value) const override {
        const bool number = std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
        return expr + " " + op + " " + (number ? "TO_NUMBER(" + param + ")" : param);
    }
    std::vector<std::string> AddressExprs() const override { return {"ROWID"}; }
    std::vector<Value> AddressValues(const std::string& rowId) const override { return {rowId}; }

private:
    std::function<bool(const ColumnDesc&)> isLong_;
};

// Binds `values` as text to the statement's placeholders in order.
void BindAll(Statement& stmt, const std::vector<Value>& values) {
    for (const Value& v : values) {
        const std::optional<std::string> text = BoundText(v);
        stmt.BindText(text ? &*text : nullptr);
    }
}

class OraConnection final : public Connection {
public:
    OraConnection(std::shared_ptr<const ora::OciLibrary> library, const ConnectParams& params)
        : library_(std::move(library)),
          params_(params),
          s_(std::make_shared<OciSession>(library_, params_, kModule)) {
        for (const std::string& sql : ora::SessionSetup()) Run(sql);
    }
    ~OraConnection() override {
        for (OraCursor* c : cursors_) c->Detach();
        s_->Close();
        if (probe_) probe_->Stop();
        if (probeThread_.joinable()) probeThread_.join();
    }

    std::string Identity() const override { return s_->Identity(); }

    using Connection::OpenCursor;
    std::unique_ptr<Cursor> OpenCursor(const std::string& sql, const RowView& view) override;

    std::unique_ptr<ViewDialect> DialectFor(const std::string& /*source*/) override {
        return std::make_unique<OraDialect>(
            [this](const ColumnDesc& c) { return IsLongColumn(c); });
    }

    std::int64_t QueryCount(const std::string& sql, const std::vector<Value>& binds) override {
        s_->CheckOpen();
        Statement stmt(*s_, sql);
        BindAll(stmt, binds);
        std::int64_t count = 0;
        sb2 indicator = 0;
        stmt.DefineOne(1, &count, sizeof count, SQLT_INT, &indicator);
        stmt.Execute(1);
        return count;
    }

    void LockRow(const std::string& table, const std::string& rowId) override {
        s_->CheckOpen();
        Statement stmt(*s_, ora::LockRowSql(table));
        stmt.BindText(&rowId);
        int one = 0;
        sb2 indicator = 0;
        stmt.DefineOne(1, &one, sizeof one, SQLT_INT, &indicator);
        sword status = OCI_SUCCESS;
        try {
            status = stmt.Execute(1);
        } catch (const EOracleError& e) {
            if (e.ErrorCode() != kOraRowLocked) throw;
            TDatabaseErrorDetail detail = e.Detail();
            detail.holder = LockHolder(table, rowId);
            throw EOracleError(e.ErrorCode(), e.Message(), std::move(detail));
        }
        if (status == OCI_NO_DATA) RaiseVanished();
        inTransaction_ = true;
        locked_.emplace(table, rowId);
    }

    bool ReadRow(const std::string& table, const std::string& rowId,
                 const std::vector<ColumnDesc>& columns, std::vector<Value>& values) override {
        s_->CheckOpen();
        std::vector<std::string> names;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].column.empty() || columns[i].table != table) continue;
            names.push_back(columns[i].column);
            which.push_back(i);
        }
        Statement stmt(*s_, ora::ReadRowSql(table, names));
        stmt.BindText(&rowId);
        if (names.empty()) {
            // Only whether the row is there: a query fetched without a define fails (ORA-24374).
            int one = 0;
            sb2 indicator = 0;
            stmt.DefineOne(1, &one, sizeof one, SQLT_INT, &indicator);
            if (stmt.Execute(1) == OCI_NO_DATA) return false;
            values.assign(columns.size(), Value{});
            return true;
        }
        // The table's columns are described once; a row is read in one trip to the server.
        std::vector<Described> described;
        const TableColumns& known = TypesOf(table);
        for (const std::string& name : names) {
            auto it = known.columns.find(name);
            if (it == known.columns.end()) break;
            described.push_back(it->second);
        }
        if (described.size() != names.size()) {
            stmt.Execute(0, OCI_DESCRIBE_ONLY);
            described = stmt.Describe();
        }
        FetchBuffers buffers(*s_, stmt, described, 1);
        if (stmt.Execute(1) == OCI_NO_DATA) return false;
        values.resize(columns.size());
        for (std::size_t k = 0; k < which.size(); ++k)
            values[which[k]] = buffers.ValueAt(*s_, k, 0);
        return true;
    }

    std::unique_ptr<BlobReader> OpenBlob(const std::string& table, const std::string& column,
                                         const std::string& rowId) override {
        s_->CheckOpen();
        Statement stmt(*s_, ora::ReadRowSql(table, {column}));
        stmt.BindText(&rowId);
        const TableColumns& known = TypesOf(table);
        Described d;
        if (auto it = known.columns.find(column); it != known.columns.end()) {
            d = it->second;
        } else {
            stmt.Execute(0, OCI_DESCRIBE_ONLY);
            d = stmt.Describe().at(0);
        }
        const ub2 type = d.type.dataType;
        if (type == SQLT_LBI) {
            // The cache keeps a LONG RAW's size; its bytes come with its row once more.
            FetchBuffers buffers(*s_, stmt, {d}, 1);
            if (stmt.Execute(1) == OCI_NO_DATA) RaiseVanished();
            if (buffers.IsNull(0, 0))
                return std::make_unique<FetchedBlobReader>(BlobContent::FromBytes({}));
            buffers.ValueAt(*s_, 0, 0);  // refuses a value cut short
            return std::make_unique<FetchedBlobReader>(
                BlobContent::FromBytes(std::string(buffers.LongAt(0, 0))));
        }
        if (!ora::IsLobType(type))
            throw EOracleError(0, texts::Format(texts::kOracleNotALob, column));
        Descriptor locator(*s_, LocatorKind(type));
        sb2 indicator = 0;
        stmt.DefineOne(1, locator.Slot(), sizeof(void*), type, &indicator, d.charsetForm);
        if (stmt.Execute(1) == OCI_NO_DATA) RaiseVanished();
        oraub8 length = 0;
        try {
            if (indicator != -1)
                s_->Check(s_->F().OCILobGetLength2(s_->Svc(), s_->Err(),
                                                   locator.As<OCILobLocator>(), &length),
                          "OCILobGetLength2");
        } catch (const EOracleError& e) {
            if (type != SQLT_BFILEE || e.ErrorCode() == kOraConnectionLost) throw;
            throw EOracleError(
                e.ErrorCode(),
                texts::Format(texts::kOracleBfileMissing, win32::Utf8ToAnsi(column), e.Message()),
                e.Detail());
        }
        return std::make_unique<OraBlobReader>(s_, std::move(locator), type, d.charsetForm,
                                               static_cast<std::int64_t>(length));
    }

    std::string InsertRow(const std::string& table, const ColumnValues& values) override {
        return Write(table, values, nullptr);
    }

    std::string UpdateRow(const std::string& table, const std::string& rowId,
                          const ColumnValues& values) override {
        if (values.empty()) return rowId;
        return Write(table, values, &rowId);
    }

    void DeleteRow(const std::string& table, const std::string& rowId) override {
        s_->CheckOpen();
        Statement stmt(*s_, ora::DeleteSql(table));
        stmt.BindText(&rowId);
        inTransaction_ = true;
        stmt.Execute(1);
        RequireOneRowChanged(stmt.Ub4(OCI_ATTR_ROW_COUNT), table, Seen(table, rowId));
    }

protected:
    void BeginApply() override {
        s_->CheckOpen();
        beganTransaction_ = !inTransaction_;
        Run(std::string("SAVEPOINT ") + kApplySavepoint);
        inTransaction_ = true;
    }

    void EndApply(bool keep) override {
        // Oracle keeps a savepoint until the transaction ends: nothing to release.
        if (keep || !s_->Open() || !inTransaction_) return;
        Run(std::string("ROLLBACK TO SAVEPOINT ") + kApplySavepoint);
        if (beganTransaction_) Rollback();
    }

public:
    bool InTransaction() const override { return inTransaction_; }

    void Commit() override {
        s_->CheckOpen();
        // However the commit ends, the transaction is over.
        inTransaction_ = false;
        locked_.clear();
        try {
            s_->Check(s_->F().OCITransCommit(s_->Svc(), s_->Err(), OCI_DEFAULT), "OCITransCommit",
                      "COMMIT");
        } catch (const EOracleError& e) {
            // The server may have committed before its answer was lost.
            if (e.ErrorCode() == kOraConnectionLost)
                throw EOracleError(kOraConnectionLost,
                                   texts::Format(texts::kOracleCommitUnknown, e.Message()),
                                   e.Detail());
            throw;
        }
    }

    void Rollback() override {
        inTransaction_ = false;
        locked_.clear();
        // Without a connection the server has rolled the transaction back already.
        if (!s_->Open()) return;
        s_->Check(s_->F().OCITransRollback(s_->Svc(), s_->Err(), OCI_DEFAULT), "OCITransRollback",
                  "ROLLBACK");
    }

    void Forget(OraCursor* cursor) noexcept { std::erase(cursors_, cursor); }

private:
    static constexpr const char* kModule = "QUILLAN";
    // The largest LOB content bound in its INSERT or UPDATE (the data interface takes up to
    // 2 GB - 1, but a bound value is held in memory whole).
    static constexpr std::int64_t kLobBindBytes = BlobContent::kMemoryThreshold;
    // The most bytes bound to a LOB column beside a LONG value larger than this (ORA-22295).
    static constexpr std::int64_t kBindBytesBesideLong = 4000;

    [[noreturn]] static void RaiseVanished() {
        throw EOracleError(0, texts::Format(texts::kRowVanished));
    }

    // The probe of LockHolder: a session of its own, logged on and waiting for the row in a
    // thread, so that neither its logon nor its wait holds up the lock message.
    struct Probe {
        std::mutex mutex;
        OciSession* session = nullptr;  // while it waits for the row
        std::string sid;                // its number in V$SESSION, once logged on
        bool stop = false;              // the lookup is over: log off
        bool done = false;              // logged off
        // Asks the probe to end, breaking off its wait.
        void Stop() noexcept {
            std::lock_guard<std::mutex> guard(mutex);
            stop = true;
            if (session) session->Interrupt();
        }
    };

    // Who holds the row, as a line to show below the lock message; empty when the server does not
    // say within about a second. A probe session asks for the same row, waiting a second at most;
    // while it waits, the server names the session it waits for as its BLOCKING_SESSION in
    // V$SESSION, which also gives that session's user, program and machine, and V$TRANSACTION
    // when its transaction began. Reading them takes SELECT_CATALOG_ROLE or grants on the views:
    // without (ORA-00942), nothing is shown and no probe is made. The probe logs on and waits in
    // a thread of its own; once the holder is known, or the second is up, its wait is broken off
    // and it logs off, which leaves no lock and no waiting session behind. A slow logon keeps
    // only the probe, never the message, waiting.
    std::string LockHolder(const std::string& table, const std::string& rowId) noexcept {
        try {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
            if (QueryRow(*s_, ora::OwnSessionSql(), {}, 1).empty()) return {};
            // One probe at a time: while the last one is still logging off, none.
            if (probe_) {
                {
                    std::lock_guard<std::mutex> guard(probe_->mutex);
                    if (!probe_->done) return {};
                }
                probeThread_.join();
            }
            auto probe = std::make_shared<Probe>();
            std::thread worker([probe, library = library_, params = params_, table, rowId] {
                try {
                    OciSession session(library, params, "QUILLAN probe");
                    const auto sid = QueryRow(session, ora::SessionIdSql(), {}, 1);
                    bool wait = false;
                    {
                        std::lock_guard<std::mutex> guard(probe->mutex);
                        if (!probe->stop && !sid.empty() && sid[0]) {
                            probe->sid = *sid[0];
                            probe->session = &session;
                            wait = true;
                        }
                    }
                    if (wait) {
                        try {
                            Statement lock(session, ora::LockRowWaitSql(table));
                            lock.BindText(&rowId);
                            int one = 0;
                            sb2 indicator = 0;
                            lock.DefineOne(1, &one, sizeof one, SQLT_INT, &indicator);
                            lock.Execute(1);
                        } catch (...) {
                            // Timed out, broken off, or the row came free: its part is done.
                        }
                        std::lock_guard<std::mutex> guard(probe->mutex);
                        probe->session = nullptr;
                    }
                } catch (...) {
                    // No probe, no holder's name: the lock message stands alone.
                }
                std::lock_guard<std::mutex> guard(probe->mutex);
                probe->done = true;
            });
            probe_ = probe;
            probeThread_ = std::move(worker);
            struct StopProbe {
                Probe& probe;
                ~StopProbe() { probe.Stop(); }
            } stopProbe{*probe};

            std::string blocker;
            while (std::chrono::steady_clock::now() < deadline) {
                std::string sid;
                {
                    std::lock_guard<std::mutex> guard(probe->mutex);
                    if (probe->done) break;
                    sid = probe->sid;
                }
                if (!sid.empty()) {
                    const auto row = QueryRow(*s_, ora::BlockingSessionSql(), {sid}, 1);
                    if (!row.empty() && row[0]) {
                        blocker = *row[0];
                        break;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (blocker.empty()) return {};
            // When the transaction began needs V$TRANSACTION too; without it, the line says less.
            std::vector<std::optional<std::string>> who;
            try {
                who = QueryRow(*s_, ora::SessionDetailSql(true), {blocker}, 6);
            } catch (const EOracleError& e) {
                if (e.ErrorCode() == kOraConnectionLost) return {};
                who = QueryRow(*s_, ora::SessionDetailSql(false), {blocker}, 5);
            }
            if (who.empty() || !who[0]) return {};
            const auto text = [&](std::size_t k) {
                return k < who.size() && who[k] ? *who[k] : std::string();
            };
            // The module the program gave, else the program's file name; the OS user; the machine.
            std::string where;
            for (const std::string& part : {text(4).empty() ? text(3) : text(4), text(1), text(2)})
                if (!part.empty()) where += (where.empty() ? "" : "、") + part;
            const std::string user = win32::Utf8ToAnsi(text(0));
            // START_DATE in the session's date format: "YYYY-MM-DD HH24:MI:SS".
            const std::string since = text(5).size() >= 16 ? text(5).substr(11, 5) : std::string();
            if (!since.empty())
                return where.empty() ? texts::Format(texts::kLockHeldBySessionPlain, user, since)
                                     : texts::Format(texts::kLockHeldBySession, user,
                                                     win32::Utf8ToAnsi(where), since);
            if (where.empty()) return {};
            return texts::Format(texts::kLockHeldBySessionSinceUnknown, user,
                                 win32::Utf8ToAnsi(where));
        } catch (...) {
            // Finding the holder is a courtesy: the lock message says what matters without it.
            return {};
        }
    }

    void Run(const std::string& sql) {
        s_->CheckOpen();
        Statement stmt(*s_, sql);
        stmt.Execute(1);
    }

    // The columns of a table in order, as the server describes them; described once per open of
    // a result over the table.
    struct TableColumns {
        std::vector<std::string> order;
        std::map<std::string, Described> columns;
    };
    const TableColumns& TypesOf(const std::string& table) {
        TableColumns& t = tableTypes_[table];
        if (t.order.empty()) {
            Statement stmt(*s_, ora::DescribeSql(table));
            stmt.Execute(0, OCI_DESCRIBE_ONLY);
            for (const Described& d : stmt.Describe()) {
                t.order.push_back(d.name);
                t.columns[d.name] = d;
            }
        }
        return t;
    }

    // Whether the user's object of that name is a view.
    bool IsView(const std::string& source) {
        const std::string name = ora::DictionaryName(source);
        if (name.empty()) return false;
        Statement lookup(*s_, "SELECT VIEW_NAME FROM USER_VIEWS WHERE VIEW_NAME = :1");
        lookup.BindText(&name);
        lookup.Execute(0);
        FetchBuffers found(*s_, lookup, lookup.Describe(), 1);
        return s_->Check(s_->F().OCIStmtFetch2(lookup.Handle(), s_->Err(), 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT),
                         "OCIStmtFetch2") != OCI_NO_DATA;
    }

    // Whether a column of a result is its table's LONG or LONG RAW column.
    bool IsLongColumn(const ColumnDesc& c) {
        if (c.table.empty() || c.column.empty()) return false;
        const TableColumns& t = TypesOf(c.table);
        auto it = t.columns.find(c.column);
        return it != t.columns.end() &&
               (it->second.type.dataType == SQLT_LNG || it->second.type.dataType == SQLT_LBI);
    }

    // A LOB column's new content, written after the statement that made it empty.
    struct LobContent {
        std::string column;
        const Value* value;
        ub2 type;
        ub1 form;
    };

    // INSERT (rowId null) or UPDATE of one row. A LOB content that fits a bound buffer is bound
    // in the statement itself, as LONG data (OCI's data interface for LOBs), so that triggers and
    // constraints see it; a larger one goes in after the statement, through the locator of the
    // empty LOB the statement made, and a trigger of the statement saw that empty LOB.
    std::string Write(const std::string& table, const ColumnValues& values,
                      const std::string* rowId) {
        s_->CheckOpen();
        const TableColumns& types = TypesOf(table);
        std::vector<ora::WriteColumn> columns;
        std::vector<LobContent> contents;
        std::vector<std::tuple<std::optional<std::string>, ub2, ub1>> binds;
        std::int64_t boundLobBytes = 0;  // told to the progress once the statement ran
        // LONG, LONG RAW and LOB values are bound last: a bind that may be over 4000 bytes after
        // one of them fails (ORA-24816).
        auto typeOf = [&](const std::string& column) {
            auto it = types.columns.find(column);
            return it == types.columns.end() ? SQLT_CHR : it->second.type.dataType;
        };
        auto isLong = [&](const std::string& column) {
            const ub2 type = typeOf(column);
            return type == SQLT_LNG || type == SQLT_LBI || type == SQLT_BLOB || type == SQLT_CLOB;
        };
        // More than 4000 bytes may go to the LONG column of a statement or to its LOB columns,
        // not to both (ORA-22295): beside long LONG data, a LOB content over 4000 bytes goes in
        // through its locator after the statement. A LONG value is read back whole or not at all,
        // so none is written that could not be read back.
        std::int64_t lobBindBytes = kLobBindBytes;
        for (const auto& [column, v] : values) {
            const ub2 type = typeOf(column);
            if ((type != SQLT_LNG && type != SQLT_LBI) || IsNullValue(v)) continue;
            const std::int64_t size = ValueBytes(v);
            if (size > ora::kLongBytes)
                throw EOracleError(
                    0, texts::Format(texts::kOracleLongTooLargeToWrite, win32::Utf8ToAnsi(column),
                                     std::to_string(size), std::to_string(ora::kLongBytes >> 20)));
            if (size > kBindBytesBesideLong) lobBindBytes = kBindBytesBesideLong;
        }
        std::vector<const std::pair<std::string, Value>*> ordered;
        for (const auto& cv : values)
            if (!isLong(cv.first)) ordered.push_back(&cv);
        for (const auto& cv : values)
            if (isLong(cv.first)) ordered.push_back(&cv);
        for (const auto* cv : ordered) {
            const auto& [column, v] = *cv;
            auto it = types.columns.find(column);
            const ub2 type = typeOf(column);
            const ub1 form = it == types.columns.end() ? SQLCS_IMPLICIT : it->second.charsetForm;
            if (type == SQLT_BFILEE)
                throw EOracleError(0, texts::Format(texts::kOracleBfileReadOnly, column));
            if (IsNullValue(v)) {
                columns.push_back({column, ora::WriteColumn::Null});
            } else if (const std::int64_t size = LobBindSize(type, v, lobBindBytes); size > 0) {
                // An empty content stays EMPTY_BLOB()/EMPTY_CLOB(): Oracle takes an empty bind
                // for NULL.
                columns.push_back({column, ora::WriteColumn::Bind});
                const auto* b = std::get_if<BlobPtr>(&v);
                binds.push_back({b ? (*b)->ReadAll() : ora::ValueToText(v),
                                 type == SQLT_BLOB ? SQLT_LBI : SQLT_LNG, form});
                boundLobBytes += size;
            } else if (type == SQLT_BLOB || type == SQLT_CLOB) {
                columns.push_back({column, type == SQLT_BLOB ? ora::WriteColumn::EmptyBlob
                                                             : ora::WriteColumn::EmptyClob});
                contents.push_back({column, &v, type, form});
            } else {
                columns.push_back({column, ora::WriteColumn::Bind});
                // LONG and LONG RAW go in whole, like any other value.
                const ub2 bindType = type == SQLT_LBI   ? SQLT_LBI
                                     : type == SQLT_LNG ? SQLT_LNG
                                                        : SQLT_CHR;
                const auto* b = std::get_if<BlobPtr>(&v);
                binds.push_back({b ? (*b)->ReadAll() : ora::ValueToText(v), bindType, form});
            }
        }
        // A row of defaults still names a column: Oracle has no DEFAULT VALUES.
        if (columns.empty()) columns.push_back({types.order.at(0), ora::WriteColumn::Default});
        Statement stmt(*s_,
                       rowId ? ora::UpdateSql(table, columns) : ora::InsertSql(table, columns));
        for (auto& [text, type, form] : binds) stmt.BindText(text ? &*text : nullptr, type, form);
        if (rowId) stmt.BindText(rowId);
        inTransaction_ = true;
        stmt.Execute(1);
        if (rowId) RequireOneRowChanged(stmt.Ub4(OCI_ATTR_ROW_COUNT), table, Seen(table, *rowId));
        if (boundLobBytes) ReportWritten(boundLobBytes);
        const std::string written = rowId ? *rowId : stmt.RowId();
        // An empty content stays the empty LOB the statement wrote.
        std::erase_if(contents, [](const LobContent& c) {
            if (const auto* b = std::get_if<BlobPtr>(c.value)) return (*b)->Size() == 0;
            const auto* text = std::get_if<std::string>(c.value);
            return text && text->empty();
        });
        if (!contents.empty()) WriteLobs(table, written, contents);
        return written;
    }

    // The bytes of a value as bound: a content's, or its text's.
    static std::int64_t ValueBytes(const Value& v) {
        if (const auto* b = std::get_if<BlobPtr>(&v)) return (*b)->Size();
        if (const auto* text = std::get_if<std::string>(&v))
            return static_cast<std::int64_t>(text->size());
        return static_cast<std::int64_t>(ora::ValueToText(v).size());
    }

    // The bytes of a LOB content to bind in the statement; 0 when it is not bound there (not a
    // LOB, empty, or larger than `limit`: a content larger than a bound buffer is held in a
    // temporary file, not in memory).
    static std::int64_t LobBindSize(ub2 type, const Value& v, std::int64_t limit) {
        if (type != SQLT_BLOB && type != SQLT_CLOB) return 0;
        const std::int64_t size = ValueBytes(v);
        return size <= limit ? size : 0;
    }

    // Writes the contents of the new empty LOBs of a row just written, through locators of the row
    // selected FOR UPDATE.
    void WriteLobs(const std::string& table, const std::string& rowId,
                   const std::vector<LobContent>& contents) {
        std::vector<std::string> names;
        for (const LobContent& c : contents) names.push_back(c.column);
        Statement stmt(*s_, ora::LobLocatorsSql(table, names));
        stmt.BindText(&rowId);
        std::vector<Descriptor> locators;
        locators.reserve(contents.size());
        std::vector<sb2> indicators(contents.size(), 0);
        for (std::size_t k = 0; k < contents.size(); ++k) {
            locators.emplace_back(*s_, OCI_DTYPE_LOB);
            stmt.DefineOne(static_cast<ub4>(k + 1), locators.back().Slot(), sizeof(void*),
                           contents[k].type, &indicators[k], contents[k].form);
        }
        if (stmt.Execute(1) == OCI_NO_DATA) RaiseVanished();
        for (std::size_t k = 0; k < contents.size(); ++k) {
            // A trigger may have put NULL where the statement wrote an empty LOB.
            if (indicators[k] == -1)
                throw EOracleError(0, texts::Format(texts::kOracleLobMadeNull, contents[k].column));
            WriteLob(locators[k], contents[k].type, contents[k].form, *contents[k].value);
        }
    }

    void WriteLob(Descriptor& locator, ub2 type, ub1 form, const Value& v) {
        std::string text;
        const BlobContent* blob = nullptr;
        if (auto b = std::get_if<BlobPtr>(&v))
            blob = b->get();
        else
            text = ora::ValueToText(v);
        const std::int64_t total = blob ? blob->Size() : static_cast<std::int64_t>(text.size());
        auto source = [&](std::int64_t offset, char* buffer, std::size_t length) -> std::size_t {
            if (blob) return blob->Read(offset, buffer, length);
            const std::size_t n = std::min(length, text.size() - static_cast<std::size_t>(offset));
            std::memcpy(buffer, text.data() + offset, n);
            return n;
        };
        auto send = [&](const char* data, std::size_t length, oraub8 offset) {
            // Bytes of the buffer; for a CLOB the client counts the characters they make.
            oraub8 bytes = length;
            oraub8 chars = 0;
            return s_->Check(
                s_->F().OCILobWrite2(s_->Svc(), s_->Err(), locator.As<OCILobLocator>(), &bytes,
                                     &chars, offset, const_cast<char*>(data), length, OCI_ONE_PIECE,
                                     nullptr, nullptr, type == SQLT_CLOB ? AL32UTF8 : 0, form),
                "OCILobWrite2");
        };
        ora::WriteChunks(total, BlobContent::kChunkSize, type == SQLT_CLOB, source, send,
                         [&](std::int64_t bytes) { ReportWritten(bytes); });
    }

    // Whether this transaction has locked the row (so that a write changing nothing was refused
    // by a rule of the database, not overtaken by another user).
    bool Seen(const std::string& table, const std::string& rowId) const {
        return locked_.count({table, rowId}) != 0;
    }

    std::shared_ptr<const ora::OciLibrary> library_;
    ConnectParams params_;  // for the probe session of LockHolder
    std::shared_ptr<Probe> probe_;  // the last one
    std::thread probeThread_;
    std::shared_ptr<OciSession> s_;
    bool inTransaction_ = false;
    bool beganTransaction_ = false;
    std::vector<OraCursor*> cursors_;
    std::map<std::string, TableColumns> tableTypes_;
    std::set<std::pair<std::string, std::string>> locked_;  // rows locked in this transaction
};

OraCursor::~OraCursor() {
    if (owner_) owner_->Forget(this);
}

std::unique_ptr<Cursor> OraConnection::OpenCursor(const std::string& sql, const RowView& view) {
    s_->CheckOpen();
    // A view's clauses need the columns of the query as it stands.
    std::string text = sql;
    std::vector<Value> binds;
    if (view.Shaped()) {
        const std::unique_ptr<Cursor> plain = OpenCursor(sql);
        const SelectParts parts = SplitSelect(sql);
        const FromParts from = parts.ok ? SplitFrom(parts.fromRest) : FromParts{};
        if (!plain->HasRowId() || !from.ok) throw EDatabaseError(texts::Format(texts::kViewNeedsOneTable));
        ViewClauses clauses =
            BuildViewClauses(view, plain->Columns(),
                             OraDialect([this](const ColumnDesc& c) { return IsLongColumn(c); }));
        text = ViewSelect(parts.items, from, clauses);
        binds = std::move(clauses.binds);
    }
    // A view opened by name is read, not written: its rows are asked for without their ROWID,
    // which a view gives only where it is simple enough (ORA-01446 otherwise), and it says why.
    std::string readOnlyWhy;
    if (!view.Shaped()) {
        SelectParts parts = SplitSelect(sql);
        const auto rowIdItem = std::find_if(parts.items.begin(), parts.items.end(), IsRowIdItem);
        const std::string source = parts.ok ? ora::TableOfQuery(sql) : std::string();
        if (rowIdItem != parts.items.end() && !source.empty() && IsView(source)) {
            parts.items.erase(rowIdItem);
            text = "select ";
            for (std::size_t k = 0; k < parts.items.size(); ++k) text += (k ? ", " : "") + parts.items[k];
            text += " from" + parts.fromRest;
            readOnlyWhy = texts::Format(texts::kViewReadOnly, win32::Utf8ToAnsi(ora::DictionaryName(source)));
        }
    }
    auto stmt = std::make_unique<Statement>(*s_, text);
    BindAll(*stmt, binds);
    stmt->SetPrefetch(kPrefetchRows);
    stmt->Execute(0);
    const std::vector<Described> described = stmt->Describe();

    // The row identifier: a "rowid" item of the select list, where nothing before it hides the
    // position (a star of unknown width).
    const SelectParts parts = SplitSelect(sql);
    int rowIdPos = -1;
    for (std::size_t k = 0; parts.ok && k < parts.items.size(); ++k) {
        if (IsStarItem(parts.items[k])) break;
        if (IsRowIdItem(parts.items[k])) {
            if (k < described.size() && ora::IsRowIdType(described[k].type.dataType))
                rowIdPos = static_cast<int>(k);
            break;
        }
    }
    const std::string table = rowIdPos >= 0 ? ora::TableOfQuery(sql) : std::string();
    if (table.empty()) rowIdPos = -1;
    // The writes and re-reads of this result describe the table as it is now.
    tableTypes_.erase(table);

    // NOT NULL columns that the server fills when left empty: those with a DEFAULT, identity
    // columns among them (their default is their sequence). Before Oracle 12c there is no
    // IDENTITY_COLUMN to ask, and the defaults alone tell.
    std::vector<std::string> filled;
    if (const std::string name = ora::DictionaryName(table); !name.empty()) {
        for (const char* condition : {"(DEFAULT_LENGTH > 0 OR IDENTITY_COLUMN = 'YES')", "DEFAULT_LENGTH > 0"}) {
            try {
                Statement lookup(*s_, std::string("SELECT COLUMN_NAME FROM USER_TAB_COLUMNS WHERE TABLE_NAME = :1 AND ") +
                                          condition);
                lookup.BindText(&name);
                lookup.Execute(0);
                FetchBuffers names(*s_, lookup, lookup.Describe(), 16);
                for (sword status = OCI_SUCCESS; status != OCI_NO_DATA;) {
                    status = s_->Check(s_->F().OCIStmtFetch2(lookup.Handle(), s_->Err(), 16,
                                                             OCI_FETCH_NEXT, 0, OCI_DEFAULT),
                                       "OCIStmtFetch2");
                    const int n = static_cast<int>(lookup.Ub4(OCI_ATTR_ROWS_FETCHED));
                    for (int r = 0; r < n; ++r) filled.push_back(names.TextAt(0, r));
                }
                break;
            } catch (const EOracleError& e) {
                if (e.ErrorCode() == kOraConnectionLost) throw;
                filled.clear();
            }
        }
    }

    // Which result columns are the table's own (a star's or a plain column item's), not
    // expressions; with several stars of unknown width every column is taken as the table's.
    std::vector<bool> own(described.size(), true);
    if (parts.ok && std::count_if(parts.items.begin(), parts.items.end(), IsStarItem) <= 1) {
        const std::size_t starWidth = described.size() + 1 - parts.items.size();
        std::size_t pos = 0;
        for (const std::string& item : parts.items) {
            if (IsStarItem(item)) {
                pos += starWidth;
            } else if (pos < own.size()) {
                own[pos++] = IsPlainColumnItem(item) || IsRowIdItem(item);
            }
        }
    }

    std::vector<ColumnDesc> columns;
    std::size_t rowWidth = 0;
    for (std::size_t i = 0; i < described.size(); ++i) {
        rowWidth += static_cast<std::size_t>(ora::DefineFor(described[i].type).width) + 8;
        if (static_cast<int>(i) == rowIdPos) continue;
        const Described& d = described[i];
        ColumnDesc c;
        c.name = d.name;
        c.type = ora::FieldTypeOf(d.type, c.size);
        // A column of a type the driver does not fetch is shown, never written back.
        if (!table.empty() && own[i] && ora::IsKnownType(d.type.dataType)) {
            c.table = table;
            c.column = d.name;
            c.notNull = !d.nullable && std::find(filled.begin(), filled.end(), d.name) == filled.end();
        }
        columns.push_back(std::move(c));
    }
    auto buffers =
        std::make_unique<FetchBuffers>(*s_, *stmt, described, ora::RowsPerFetch(rowWidth));
    auto cursor = std::make_unique<OraCursor>(this, s_, std::move(stmt), std::move(columns),
                                              std::move(buffers), rowIdPos, table, std::move(readOnlyWhy));
    cursors_.push_back(cursor.get());
    return cursor;
}

}  // namespace

std::unique_ptr<Connection> OpenOracleConnection(const ConnectParams& params) {
    return std::make_unique<OraConnection>(
        ora::OciLibrary::Load(ora::ClientSearchFromEnvironment()), params);
}

}  // namespace data
