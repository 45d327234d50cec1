// The stand-in client refuses what the real client refuses: each contract of OCI_FUNCTIONS.md that
// the driver relies on, broken on purpose through the client's own functions.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "data/DataFixture.h"
#include "platform/data/drivers/oracle/OciLibrary.h"

using namespace oci;

namespace {

// One logon to the double on a SQLite file, with the calls a test needs spelled out.
class OciDoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = backend_.Create(
            "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), BODY CLOB, DOC BLOB, "
            "NOTE LONG, X XMLTYPE, WIDE VARCHAR(32767));"
            "INSERT INTO T VALUES (1, 'one', 'a𝄞b', x'00', NULL, '<a/>', NULL);"
            // A table no server has: it could not be created.
            "CREATE TABLE TWO (ID INTEGER PRIMARY KEY, NOTE LONG, SCAN LONG RAW);");
        f_ = &library_->Api();
        ASSERT_EQ(f_->OCIEnvNlsCreate(&env_, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0,
                                      nullptr, AL32UTF8, AL32UTF8),
                  OCI_SUCCESS);
        void* err = nullptr;
        ASSERT_EQ(f_->OCIHandleAlloc(env_, &err, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
        err_ = static_cast<OCIError*>(err);
        const std::string user = "quillan";
        ASSERT_EQ(f_->OCILogon2(env_, err_, &svc_, Text(user), 7, Text(user), 7, Text(path),
                                static_cast<ub4>(path.size()), OCI_DEFAULT),
                  OCI_SUCCESS);
    }
    void TearDown() override {
        for (OCIStmt* stmt : statements_) f_->OCIStmtRelease(stmt, err_, nullptr, 0, OCI_DEFAULT);
        for (auto [p, type] : descriptors_) f_->OCIDescriptorFree(p, type);
        if (svc_) f_->OCILogoff(svc_, err_);
        if (err_) f_->OCIHandleFree(err_, OCI_HTYPE_ERROR);
        if (env_) f_->OCIHandleFree(env_, OCI_HTYPE_ENV);
    }

    static const OraText* Text(const std::string& s) {
        return reinterpret_cast<const OraText*>(s.c_str());
    }
    OCIStmt* Prepare(const std::string& sql) {
        OCIStmt* stmt = nullptr;
        EXPECT_EQ(f_->OCIStmtPrepare2(svc_, &stmt, err_, Text(sql), static_cast<ub4>(sql.size()),
                                      nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
                  OCI_SUCCESS);
        statements_.push_back(stmt);
        return stmt;
    }
    void BindText(OCIStmt* stmt, ub4 position, const std::string& text) {
        texts_.push_back(text);
        OCIBind* bind = nullptr;
        ASSERT_EQ(f_->OCIBindByPos(stmt, &bind, err_, position, texts_.back().data(),
                                   static_cast<sb4>(texts_.back().size()), SQLT_CHR, nullptr,
                                   nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
    }
    sword Execute(OCIStmt* stmt, ub4 iters) {
        return f_->OCIStmtExecute(svc_, stmt, err_, iters, 0, nullptr, nullptr, OCI_DEFAULT);
    }
    OCILobLocator* Locator() {
        void* p = nullptr;
        EXPECT_EQ(f_->OCIDescriptorAlloc(env_, &p, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
        descriptors_.emplace_back(p, OCI_DTYPE_LOB);
        return static_cast<OCILobLocator*>(p);
    }
    // The locator of column `column` (1 BODY, 2 DOC) of row 1, selected as `suffix` says.
    OCILobLocator* Select(ub2 type, const std::string& column, const std::string& suffix) {
        OCIStmt* stmt = Prepare("SELECT " + column + " FROM T WHERE ID = 1" + suffix);
        OCILobLocator* locator = Locator();
        locators_.push_back(locator);
        OCIDefine* define = nullptr;
        EXPECT_EQ(f_->OCIDefineByPos(stmt, &define, err_, 1, &locators_.back(), sizeof(void*), type,
                                     &indicator_, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        EXPECT_EQ(Execute(stmt, 1), OCI_SUCCESS) << LastError();
        return locator;
    }
    sword Write(OCILobLocator* locator, const std::string& data, ub1 piece, oraub8 offset = 1) {
        oraub8 bytes = piece == OCI_ONE_PIECE ? data.size() : 0, chars = 0;
        return f_->OCILobWrite2(svc_, err_, locator, &bytes, &chars, offset,
                                const_cast<char*>(data.data()), data.size(), piece, nullptr,
                                nullptr, 0, SQLCS_IMPLICIT);
    }
    // The number of the error the last call left.
    int LastError() {
        sb4 code = 0;
        OraText text[512] = {};
        f_->OCIErrorGet(err_, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR);
        return code;
    }

    testdata::OracleDoubleBackend backend_;
    std::shared_ptr<const data::ora::OciLibrary> library_ =
        data::ora::OciLibrary::Load({QUILLAN_OCI_DOUBLE, "", {}});
    const data::ora::OciFunctions* f_ = nullptr;
    OCIEnv* env_ = nullptr;
    OCIError* err_ = nullptr;
    OCISvcCtx* svc_ = nullptr;
    std::vector<OCIStmt*> statements_;
    std::vector<std::pair<void*, ub4>> descriptors_;
    std::deque<std::string> texts_;
    std::deque<OCILobLocator*> locators_;
    sb2 indicator_ = 0;
};

}  // namespace

TEST_F(OciDoubleTest, StatementsRunOnlyAsTheClientDocumentsThem) {
    struct Case {
        const char* what;
        std::function<sword()> misuse;
        int oraCode;
    } const cases[] = {
        {"a RETURNING bind without data-at-execute callbacks",
         [&] {
             OCIStmt* stmt = Prepare(
                 "INSERT INTO T (NAME, DOC) VALUES ('x', EMPTY_BLOB()) RETURNING DOC INTO :1");
             OCILobLocator* locator = Locator();
             locators_.push_back(locator);
             OCIBind* bind = nullptr;
             f_->OCIBindByPos(stmt, &bind, err_, 1, &locators_.back(), sizeof(void*), SQLT_BLOB,
                              nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
             return Execute(stmt, 1);
         },
         24369},
        {"a query executed to fetch a row with nothing defined",
         [&] { return Execute(Prepare("SELECT 1 FROM T"), 1); }, 24374},
        {"DML executed zero times", [&] { return Execute(Prepare("DELETE FROM T"), 0); }, 24333},
        {"a bind that may exceed 4000 bytes after a LONG bind",
         [&] {
             OCIStmt* stmt = Prepare("UPDATE T SET NOTE = :1, WIDE = :2");
             texts_.push_back(std::string(5000, 'n'));
             OCIBind* bind = nullptr;
             f_->OCIBindByPos(stmt, &bind, err_, 1, texts_.back().data(), 5000, SQLT_LNG, nullptr,
                              nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
             BindText(stmt, 2, std::string(4001, 'w'));
             return Execute(stmt, 1);
         },
         24816},
        {"more than 4000 bytes bound to both the LONG column and a LOB column",
         [&] {
             OCIStmt* stmt = Prepare("UPDATE T SET DOC = :1, NOTE = :2 WHERE ID = 1");
             for (const auto& [position, type] :
                  {std::pair<ub4, ub2>{1, SQLT_LBI}, {2, SQLT_LNG}}) {
                 texts_.push_back(std::string(4001, 'x'));
                 OCIBind* bind = nullptr;
                 f_->OCIBindByPos(stmt, &bind, err_, position, texts_.back().data(), 4001, type,
                                  nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
             }
             return Execute(stmt, 1);
         },
         22295},
        {"a LONG column's length asked of DBMS_LOB",
         [&] {
             OCIStmt* stmt = Prepare("SELECT DBMS_LOB.GETLENGTH(\"NOTE\") FROM T");
             char text[32];
             OCIDefine* define = nullptr;
             f_->OCIDefineByPos(stmt, &define, err_, 1, text, sizeof text, SQLT_STR, &indicator_,
                                nullptr, nullptr, OCI_DEFAULT);
             return Execute(stmt, 1);
         },
         997},
        {"a LONG column searched through LOWER",
         [&] {
             OCIStmt* stmt = Prepare("SELECT ID FROM T WHERE INSTR(LOWER(NOTE), 'x') > 0");
             char text[32];
             OCIDefine* define = nullptr;
             f_->OCIDefineByPos(stmt, &define, err_, 1, text, sizeof text, SQLT_STR, &indicator_,
                                nullptr, nullptr, OCI_DEFAULT);
             return Execute(stmt, 1);
         },
         997},
        {"a BLOB column searched through LOWER, which takes text",
         [&] {
             OCIStmt* stmt = Prepare("SELECT ID FROM T WHERE INSTR(LOWER(\"DOC\"), 'x') > 0");
             char text[32];
             OCIDefine* define = nullptr;
             f_->OCIDefineByPos(stmt, &define, err_, 1, text, sizeof text, SQLT_STR, &indicator_,
                                nullptr, nullptr, OCI_DEFAULT);
             return Execute(stmt, 1);
         },
         932},
        {"a table with two LONG columns, which no server creates",
         [&] { return Execute(Prepare("DELETE FROM TWO"), 1); }, 1754},
        {"an object type defined as text",
         [&] {
             OCIStmt* stmt = Prepare("SELECT X FROM T");
             char text[100];
             sb2 indicator = 0;
             OCIDefine* define = nullptr;
             f_->OCIDefineByPos(stmt, &define, err_, 1, text, sizeof text, SQLT_STR, &indicator,
                                nullptr, nullptr, OCI_DEFAULT);
             return Execute(stmt, 1);
         },
         932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.misuse(), OCI_ERROR);
        EXPECT_EQ(LastError(), c.oraCode);
    }
    // Up to 4000 bytes on one side, the LONG and the LOB go in one statement.
    OCIStmt* both = Prepare("UPDATE T SET DOC = :1, NOTE = :2 WHERE ID = 1");
    for (const auto& [position, size] : {std::pair<ub4, sb4>{1, 4000}, {2, 5000}}) {
        texts_.push_back(std::string(static_cast<std::size_t>(size), 'x'));
        OCIBind* bind = nullptr;
        f_->OCIBindByPos(both, &bind, err_, position, texts_.back().data(), size,
                         position == 1 ? SQLT_LBI : SQLT_LNG, nullptr, nullptr, nullptr, 0, nullptr,
                         OCI_DEFAULT);
    }
    EXPECT_EQ(Execute(both, 1), OCI_SUCCESS) << LastError();
    // A statement from OCIStmtPrepare2 goes back with OCIStmtRelease, not OCIHandleFree.
    EXPECT_EQ(f_->OCIHandleFree(Prepare("SELECT 1 FROM T"), OCI_HTYPE_STMT), OCI_ERROR);
}

TEST_F(OciDoubleTest, ALobIsWrittenOnlyThroughALockedRowsLocatorAndOnePieceWriteAtATime) {
    // A locator of a row the session has not locked reads, but does not write.
    OCILobLocator* seen = Select(SQLT_BLOB, "DOC", "");
    EXPECT_EQ(Write(seen, "x", OCI_ONE_PIECE), OCI_ERROR);
    EXPECT_EQ(LastError(), 22920);

    OCILobLocator* locked = Select(SQLT_BLOB, "DOC", " FOR UPDATE NOWAIT");
    EXPECT_EQ(Write(locked, "x", OCI_ONE_PIECE, 0), OCI_ERROR) << "offsets start at 1";
    EXPECT_EQ(LastError(), 24801);

    // While a piecewise write is open, the service context takes no other call.
    OCIStmt* query = Prepare("SELECT 1 FROM T");
    ASSERT_EQ(Write(locked, "ab", OCI_FIRST_PIECE), OCI_NEED_DATA);
    EXPECT_EQ(Execute(query, 0), OCI_ERROR);
    EXPECT_EQ(LastError(), 3127);
    oraub8 length = 0;
    EXPECT_EQ(f_->OCILobGetLength2(svc_, err_, seen, &length), OCI_ERROR);
    EXPECT_EQ(LastError(), 3127);
    // Nor does the stream end with an empty last piece.
    EXPECT_EQ(Write(locked, "", OCI_LAST_PIECE), OCI_ERROR);
    EXPECT_EQ(LastError(), 22923);
    // The refused piece ended the write; the session works again and the LOB is as it was.
    EXPECT_EQ(f_->OCILobGetLength2(svc_, err_, locked, &length), OCI_SUCCESS);
    EXPECT_EQ(length, 1u);
}

TEST_F(OciDoubleTest, AClobCountsUcs2CodeUnitsAndEachWriteConvertsWholeCharacters) {
    OCILobLocator* body = Select(SQLT_CLOB, "BODY", " FOR UPDATE NOWAIT");
    oraub8 length = 0;
    ASSERT_EQ(f_->OCILobGetLength2(svc_, err_, body, &length), OCI_SUCCESS);
    EXPECT_EQ(length, 4u) << "'a𝄞b': the character outside the BMP is a surrogate pair";

    char buffer[16] = {};
    oraub8 bytes = 0, chars = 0;
    ASSERT_EQ(f_->OCILobRead2(svc_, err_, body, &bytes, &chars, 4, buffer, sizeof buffer,
                              OCI_ONE_PIECE, nullptr, nullptr, AL32UTF8, SQLCS_IMPLICIT),
              OCI_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "b") << "offset 4 is after the pair";

    // A write whose buffer ends inside a character stores what the client's conversion makes of
    // it: the replacement character.
    const std::string cut = std::string("日本", 5);
    ASSERT_EQ(Write(body, cut, OCI_ONE_PIECE), OCI_SUCCESS);
    EXPECT_EQ(backend_.Query("SELECT BODY FROM T"), (testdata::Rows{{"日\xEF\xBF\xBD"}}));
}

TEST_F(OciDoubleTest, AValueCutShortIsReportedInItsRowOrFailsTheFetchWithoutAnIndicator) {
    OCIStmt* stmt = Prepare("SELECT NAME FROM T");
    char text[3] = {};
    sb2 indicator = 0;
    ub4 length = 0;
    ub2 code = 0;
    OCIDefine* define = nullptr;
    ASSERT_EQ(f_->OCIDefineByPos2(stmt, &define, err_, 1, text, sizeof text, SQLT_STR, &indicator,
                                  &length, &code, OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(Execute(stmt, 1), OCI_SUCCESS_WITH_INFO);
    EXPECT_EQ(LastError(), 24345);
    EXPECT_EQ(code, 1406);
    EXPECT_EQ(indicator, 3) << "the whole length";
    EXPECT_EQ(std::string(text), "on") << "as much as fits";

    OCIStmt* bare = Prepare("SELECT NAME FROM T");
    ASSERT_EQ(f_->OCIDefineByPos(bare, &define, err_, 1, text, sizeof text, SQLT_STR, nullptr,
                                 nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(Execute(bare, 1), OCI_ERROR);
    EXPECT_EQ(LastError(), 1406);

    // OCIDefineByPos reports lengths in 16 bits: larger buffers are OCIDefineByPos2's.
    std::string big(70000, '\0');
    EXPECT_EQ(f_->OCIDefineByPos(Prepare("SELECT NAME FROM T"), &define, err_, 1, big.data(),
                                 static_cast<sb4>(big.size()), SQLT_STR, &indicator, nullptr,
                                 nullptr, OCI_DEFAULT),
              OCI_ERROR);
}

TEST_F(OciDoubleTest, TheSessionViewsNeedTheirGrantAndShowTheSessionARowLockWaitsFor) {
    // One query on `svc`, its first column of its first row as text: "<null>", "<none>" for no
    // row, "ORA-nnnnn" for a failure.
    auto one = [&](OCISvcCtx* svc, OCIError* err, const std::string& sql) -> std::string {
        OCIStmt* stmt = nullptr;
        if (f_->OCIStmtPrepare2(svc, &stmt, err, Text(sql), static_cast<ub4>(sql.size()), nullptr,
                                0, OCI_NTV_SYNTAX, OCI_DEFAULT) != OCI_SUCCESS)
            return "prepare failed";
        char text[256] = {};
        sb2 indicator = 0;
        OCIDefine* define = nullptr;
        f_->OCIDefineByPos(stmt, &define, err, 1, text, sizeof text, SQLT_STR, &indicator, nullptr,
                           nullptr, OCI_DEFAULT);
        const sword status =
            f_->OCIStmtExecute(svc, stmt, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        sb4 code = 0;
        f_->OCIErrorGet(err, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR);
        f_->OCIStmtRelease(stmt, err, nullptr, 0, OCI_DEFAULT);
        if (status == OCI_NO_DATA) return "<none>";
        if (status != OCI_SUCCESS) return "ORA-" + std::to_string(code);
        return indicator == -1 ? "<null>" : text;
    };
    for (const char* view : {"V$SESSION", "V$TRANSACTION"})
        EXPECT_EQ(one(svc_, err_, std::string("SELECT COUNT(*) FROM ") + view), "ORA-942")
            << "a user without the grant does not see " << view;

    // A second session holds row 1; it names its module.
    void* err = nullptr;
    ASSERT_EQ(f_->OCIHandleAlloc(env_, &err, OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
    OCIError* holderErr = static_cast<OCIError*>(err);
    OCISvcCtx* holder = nullptr;
    const std::string user = "quillan", path = backend_.Path();
    ASSERT_EQ(f_->OCILogon2(env_, holderErr, &holder, Text(user), 7, Text(user), 7, Text(path),
                            static_cast<ub4>(path.size()), OCI_DEFAULT),
              OCI_SUCCESS);
    void* userSession = nullptr;
    ASSERT_EQ(f_->OCIAttrGet(holder, OCI_HTYPE_SVCCTX, &userSession, nullptr, OCI_ATTR_SESSION,
                             holderErr),
              OCI_SUCCESS);
    std::string module = "HOLDER";
    ASSERT_EQ(f_->OCIAttrSet(userSession, OCI_HTYPE_SESSION, module.data(), 6, OCI_ATTR_MODULE,
                             holderErr),
              OCI_SUCCESS);
    EXPECT_EQ(one(holder, holderErr, "SELECT ID FROM T WHERE ID = 1 FOR UPDATE NOWAIT"), "1");

    using Grant = void (*)(const char*, const char*, const char*);
    std::unique_ptr<void, int (*)(void*)> client(dlopen(QUILLAN_OCI_DOUBLE, RTLD_NOW | RTLD_NOLOAD),
                                                 &dlclose);
    ASSERT_TRUE(client);
    for (const char* view : {"V$SESSION", "V$TRANSACTION"})
        reinterpret_cast<Grant>(dlsym(client.get(), "QuillanOciDoubleGrant"))(path.c_str(),
                                                                              "quillan", view);
    const std::string mine = one(svc_, err_, "SELECT SYS_CONTEXT('USERENV', 'SID') FROM DUAL");
    const std::string theirs =
        one(holder, holderErr, "SELECT SYS_CONTEXT('USERENV', 'SID') FROM DUAL");
    EXPECT_EQ(one(svc_, err_, "SELECT MODULE FROM V$SESSION WHERE SID = " + theirs), "HOLDER")
        << "the module reached the server with the holder's next call";
    EXPECT_EQ(one(svc_, err_,
                  "SELECT COUNT(*) FROM V$SESSION s JOIN V$TRANSACTION t ON t.ADDR = "
                  "s.TADDR WHERE s.SID = " +
                      theirs),
              "1")
        << "the holder's lock began a transaction";

    // Waiting for the row, this session shows the holder as its blocker until OCIBreak ends the
    // wait; unbroken, the wait ends when its time is up.
    std::string waited;
    std::thread waiter(
        [&] { waited = one(svc_, err_, "SELECT ID FROM T WHERE ID = 1 FOR UPDATE WAIT 5"); });
    std::string blocking = "<null>";
    for (int k = 0; k < 200 && blocking == "<null>"; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        blocking =
            one(holder, holderErr, "SELECT BLOCKING_SESSION FROM V$SESSION WHERE SID = " + mine);
    }
    EXPECT_EQ(blocking, theirs);
    EXPECT_EQ(f_->OCIBreak(svc_, holderErr), OCI_SUCCESS);
    waiter.join();
    EXPECT_EQ(waited, "ORA-1013");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(one(svc_, err_, "SELECT ID FROM T WHERE ID = 1 FOR UPDATE WAIT 1"), "ORA-30006");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(one(svc_, err_, "SELECT BLOCKING_SESSION FROM V$SESSION WHERE SID = " + mine),
              "<null>");

    f_->OCILogoff(holder, holderErr);
    f_->OCIHandleFree(holderErr, OCI_HTYPE_ERROR);
    EXPECT_EQ(one(svc_, err_, "SELECT ID FROM T WHERE ID = 1 FOR UPDATE WAIT 1"), "1")
        << "the holder's lock went with its session";
}

TEST_F(OciDoubleTest, InADatabaseWithoutUnicodeANationalColumnKeepsItsTextOnlyInTheNationalForm) {
    backend_.Query("CREATE TABLE N (ID INTEGER PRIMARY KEY, NAME NVARCHAR(10));");
    using Charset = void (*)(const char*, const char*);
    std::unique_ptr<void, int (*)(void*)> client(dlopen(QUILLAN_OCI_DOUBLE, RTLD_NOW | RTLD_NOLOAD),
                                                 &dlclose);
    ASSERT_TRUE(client);
    reinterpret_cast<Charset>(dlsym(client.get(), "QuillanOciDoubleDatabaseCharset"))(
        backend_.Path().c_str(), "WE8ISO8859P1");
    ub1 national = SQLCS_NCHAR;
    // Written in the implicit form, the text passes through WE8ISO8859P1 and loses its kanji
    // without an error; in the national form it stays whole.
    for (const auto& [id, form] : {std::pair{1, SQLCS_IMPLICIT}, std::pair{2, SQLCS_NCHAR}}) {
        OCIStmt* insert =
            Prepare("INSERT INTO N (ID, NAME) VALUES (" + std::to_string(id) + ", :1)");
        texts_.push_back("日本 é");
        OCIBind* bind = nullptr;
        ASSERT_EQ(f_->OCIBindByPos(insert, &bind, err_, 1, texts_.back().data(),
                                   static_cast<sb4>(texts_.back().size()), SQLT_CHR, nullptr,
                                   nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        if (form == SQLCS_NCHAR) {
            ASSERT_EQ(
                f_->OCIAttrSet(bind, OCI_HTYPE_BIND, &national, 0, OCI_ATTR_CHARSET_FORM, err_),
                OCI_SUCCESS);
        }
        ASSERT_EQ(Execute(insert, 1), OCI_SUCCESS) << LastError();
    }
    ASSERT_EQ(f_->OCITransCommit(svc_, err_, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(backend_.Query("SELECT NAME FROM N ORDER BY ID"),
              (testdata::Rows{{"¿¿ é"}, {"日本 é"}}));
    // Read the same way: only the national form gives the kanji back.
    for (const bool nationalForm : {false, true}) {
        OCIStmt* query = Prepare("SELECT NAME FROM N WHERE ID = 2");
        char text[64] = {};
        sb2 indicator = 0;
        OCIDefine* define = nullptr;
        ASSERT_EQ(f_->OCIDefineByPos(query, &define, err_, 1, text, sizeof text, SQLT_STR,
                                     &indicator, nullptr, nullptr, OCI_DEFAULT),
                  OCI_SUCCESS);
        if (nationalForm) {
            ASSERT_EQ(
                f_->OCIAttrSet(define, OCI_HTYPE_DEFINE, &national, 0, OCI_ATTR_CHARSET_FORM, err_),
                OCI_SUCCESS);
        }
        ASSERT_EQ(Execute(query, 1), OCI_SUCCESS) << LastError();
        EXPECT_EQ(std::string(text), nationalForm ? "日本 é" : "¿¿ é");
    }
}
