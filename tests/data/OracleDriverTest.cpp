#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <optional>

#include "data/DataFixture.h"
#include "platform/data/DataTexts.h"
#include "platform/data/drivers/Driver.h"
#include "platform/data/drivers/oracle/OciLibrary.h"
#include "platform/data/drivers/oracle/OracleSql.h"
#include "platform/data/drivers/oracle/OracleTexts.h"
#include "platform/win32/CodePage.h"

using namespace data::ora;
using namespace oci;
using testdata::ScopedEnv;

namespace {}  // namespace

TEST(OracleClientSearch, LooksInOracleHomeThenTheLoaderThenInstantClientFoldersWithVersionedNames) {
    const auto candidates =
        ClientCandidates({"", "/u01/app/oracle/product/19c/", {"/opt/oracle/instantclient_23_4"}});
    ASSERT_GE(candidates.size(), 21u);
    EXPECT_EQ(candidates[0], "/u01/app/oracle/product/19c/lib/libclntsh.so");
    EXPECT_EQ(candidates[3], "/u01/app/oracle/product/19c/lib/libclntsh.so.19.1");
    EXPECT_EQ(candidates[7], "libclntsh.so") << "a bare name: the loader's own search";
    EXPECT_EQ(candidates[8], "libclntsh.so.23.1");
    EXPECT_EQ(candidates[14], "/opt/oracle/instantclient_23_4/libclntsh.so");
    EXPECT_EQ(candidates.back(), "/opt/oracle/instantclient_23_4/libclntsh.so.11.1");

    EXPECT_EQ(ClientCandidates({"/tmp/mine.so", "/u01/x", {"/opt/oracle/ic"}}),
              std::vector<std::string>{"/tmp/mine.so"})
        << "a file chosen on purpose is the only one tried";
}

TEST(OracleClientSearch, WithoutAClientTheLogonSaysInJapaneseWhereItLookedAndTheProgramGoesOn) {
    QTemporaryDir dir;
    const std::string missing = dir.path().toStdString() + "/libclntsh.so";
    ScopedEnv override("QUILLAN_OCI_LIBRARY", missing);
    TOracleSession session(nullptr);
    session.SetLogonUsername("scott/tiger@dbhost:1521/ORCLPDB1");
    try {
        session.LogOn();
        FAIL() << "logged on";
    } catch (const EOracleError& e) {
        const std::string m = e.Message();
        EXPECT_EQ(m.rfind(data::texts::Format(
                              "Oracle クライアント ライブラリ (libclntsh.so) を読み込めないため"),
                          0),
                  0u)
            << m;
        EXPECT_NE(m.find(missing), std::string::npos) << "names the place looked at: " << m;
        EXPECT_NE(m.find("Instant Client"), std::string::npos)
            << "says how to install the client: " << m;
        EXPECT_NE(m.find("LD_LIBRARY_PATH"), std::string::npos) << m;
    }
    EXPECT_FALSE(session.Connected());

    // The same session then logs on to another database.
    testdata::SqliteBackend sqlite;
    session.SetLogonUsername("");
    session.SetLogonDatabase(sqlite.Create("CREATE TABLE T (A INTEGER);"));
    session.LogOn();
    EXPECT_TRUE(session.Connected());
}

namespace {

// A folder like an unpacked Instant Client: the double, and its companion unless told otherwise.
std::string ClientFolder(const QTemporaryDir& dir, bool withCore) {
    const QString from = QFileInfo(QString(QUILLAN_OCI_DOUBLE)).absolutePath();
    QFile::copy(from + "/libclntsh.so", dir.path() + "/libclntsh.so");
    if (withCore) QFile::copy(from + "/libclntshcore.so", dir.path() + "/libclntshcore.so");
    return dir.path().toStdString();
}

std::string LoadFailure(const ClientSearch& search) {
    try {
        OciLibrary::Load(search);
    } catch (const EOracleError& e) {
        return e.Message();
    }
    return "loaded";
}

// The loader's own search comes before the folders, and it finds a client this process has loaded
// already under the same name: these tests say something only in a process of their own (as
// ctest runs each test).
bool AClientIsLoaded() {
    std::unique_ptr<void, int (*)(void*)> loaded(dlopen("libclntsh.so", RTLD_NOW | RTLD_NOLOAD),
                                                 &dlclose);
    return loaded != nullptr;
}

}  // namespace

TEST(OracleClientSearch, AClientFolderIsLoadedWithTheDependenciesItHolds) {
    if (AClientIsLoaded()) GTEST_SKIP() << "a client is loaded in this process already";
    QTemporaryDir dir;
    const std::string folder = ClientFolder(dir, true);
    // Nothing but the folder says where libclntshcore.so is.
    const auto library = OciLibrary::Load({"", "", {folder}});
    EXPECT_EQ(library->Path(), folder + "/libclntsh.so");
}

TEST(OracleClientSearch, EachPlaceLookedAtIsListedWithItsOwnReason) {
    if (AClientIsLoaded()) GTEST_SKIP() << "a client is loaded in this process already";
    QTemporaryDir home, broken, empty;
    ASSERT_TRUE(QDir(home.path()).mkdir("lib"));
    {
        QFile f(home.path() + "/lib/libclntsh.so");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a library");
    }
    const std::string brokenFolder = ClientFolder(broken, false);
    const std::string m =
        LoadFailure({"", home.path().toStdString(), {brokenFolder, empty.path().toStdString()}});
    auto lineOf = [&](const std::string& place) {
        const std::size_t at = m.find("  " + place + ": ");
        return at == std::string::npos ? std::string() : m.substr(at, m.find('\n', at) - at);
    };
    EXPECT_NE(lineOf(home.path().toStdString() + "/lib").find("too short"), std::string::npos)
        << "a file that is no library says so: " << m;
    EXPECT_NE(lineOf(empty.path().toStdString()).find("libclntsh.so がありません"),
              std::string::npos)
        << m;
    EXPECT_NE(lineOf("LD_LIBRARY_PATH, /etc/ld.so.cache"), "") << m;
    // A client whose dependency is missing names it, unless this process has the companion
    // loaded already (ctest runs each test alone).
    std::unique_ptr<void, int (*)(void*)> core(dlopen("libclntshcore.so", RTLD_NOW | RTLD_NOLOAD),
                                               &dlclose);
    if (!core) {
        EXPECT_NE(lineOf(brokenFolder).find("libclntshcore.so"), std::string::npos) << m;
    }
}

TEST(OracleClientSearch, ALibraryThatIsNoOracleClientIsNamedWithTheMissingFunction) {
    ScopedEnv override("QUILLAN_OCI_LIBRARY", "libm.so.6");
    try {
        OciLibrary::Load(ClientSearchFromEnvironment());
        FAIL() << "loaded";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kOracleClientIncomplete,
                                                   "libm.so.6", "OCIEnvNlsCreate"));
    }
}

TEST(OracleDialect, DescribedColumnsBecomeFieldTypesSizesAndFetchBuffers) {
    struct Case {
        const char* what;
        ColumnType type;
        TFieldType field;
        int size;
        ub2 defineAs;
        int width;
    } const cases[] = {
        {"VARCHAR2(20 CHAR)", {SQLT_CHR, 80, 0, 0, 20}, ftString, 20, SQLT_STR, 81},
        {"VARCHAR2(5 BYTE)", {SQLT_CHR, 5, 0, 0, 5}, ftString, 5, SQLT_STR, 21},
        {"NVARCHAR2(10)", {SQLT_CHR, 20, 0, 0, 10}, ftString, 10, SQLT_STR, 41},
        {"CHAR(3)", {SQLT_AFC, 3, 0, 0, 3}, ftString, 3, SQLT_STR, 13},
        {"NUMBER(10)", {SQLT_NUM, 22, 10, 0, 0}, ftInteger, 0, SQLT_STR, 65},
        {"NUMBER(10,2)", {SQLT_NUM, 22, 10, 2, 0}, ftBCD, 0, SQLT_STR, 65},
        {"NUMBER", {SQLT_NUM, 22, 0, -127, 0}, ftBCD, 0, SQLT_STR, 65},
        {"INTEGER", {SQLT_NUM, 22, 0, 0, 0}, ftInteger, 0, SQLT_STR, 65},
        {"FLOAT", {SQLT_NUM, 22, 126, -127, 0}, ftFloat, 0, SQLT_STR, 65},
        {"BINARY_DOUBLE", {SQLT_IBDOUBLE, 8, 0, 0, 0}, ftFloat, 0, SQLT_STR, 65},
        {"DATE", {SQLT_DAT, 7, 0, 0, 0}, ftDateTime, 0, SQLT_STR, 128},
        {"TIMESTAMP", {SQLT_TIMESTAMP, 11, 0, 6, 0}, ftString, kTimestampChars, SQLT_STR, 128},
        {"TIMESTAMP WITH TIME ZONE",
         {SQLT_TIMESTAMP_TZ, 13, 0, 6, 0},
         ftString,
         kTimestampChars,
         SQLT_STR,
         128},
        {"UROWID", {SQLT_RDD, 4000, 0, 0, 0}, ftString, 0, SQLT_STR, 4001},
        {"RAW(16)", {SQLT_BIN, 16, 0, 0, 0}, ftString, 32, SQLT_STR, 33},
        {"LONG", {SQLT_LNG, 0, 0, 0, 0}, ftMemo, 0, SQLT_LVC, kLongBytes + 4},
        {"LONG RAW", {SQLT_LBI, 0, 0, 0, 0}, ftBlob, 0, SQLT_LVB, kLongBytes + 4},
        {"CLOB", {SQLT_CLOB, 4000, 0, 0, 0}, ftMemo, 0, SQLT_CLOB, static_cast<int>(sizeof(void*))},
        {"BLOB", {SQLT_BLOB, 4000, 0, 0, 0}, ftBlob, 0, SQLT_BLOB, static_cast<int>(sizeof(void*))},
        {"BFILE",
         {SQLT_BFILEE, 530, 0, 0, 0},
         ftBlob,
         0,
         SQLT_BFILEE,
         static_cast<int>(sizeof(void*))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int size = -1;
        EXPECT_EQ(FieldTypeOf(c.type, size), c.field);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(DefineFor(c.type).externalType, c.defineAs);
        EXPECT_EQ(DefineFor(c.type).width, c.width);
    }
    EXPECT_TRUE(IsRowIdType(SQLT_RDD));
    EXPECT_TRUE(IsRowIdType(SQLT_RID));
    EXPECT_EQ(RowsPerFetch(100), kMaxFetchRows);
    EXPECT_EQ(RowsPerFetch(kFetchBufferBytes / 10), 10);
    EXPECT_EQ(RowsPerFetch(kFetchBufferBytes * 3), 1) << "one very wide row still fetches";
    EXPECT_EQ(LongToValue(SQLT_LNG, "abc", 3), data::Value{std::string("abc")});
    // A LONG RAW is a BLOB left in the database, by its size; a short one comes whole.
    const data::Value raw = LongToValue(SQLT_LBI, "\0\1", 2);
    ASSERT_TRUE(std::holds_alternative<data::DbBlob>(raw));
    EXPECT_EQ(std::get<data::DbBlob>(raw).head, std::string("\0\1", 2));
    EXPECT_TRUE(std::get<data::DbBlob>(raw).Whole());
}

TEST(OracleDialect, FetchedTextsBecomeCacheValuesInOraclesOwnNumberForms) {
    EXPECT_EQ(TextToValue(ftInteger, "-42"), data::Value{std::int64_t{-42}});
    EXPECT_EQ(TextToValue(ftInteger, "123456789012345678901234567890"),
              data::Value{std::string("123456789012345678901234567890")})
        << "a NUMBER(38) beyond 64 bits keeps every digit";
    EXPECT_EQ(TextToValue(ftFloat, "-.5"), data::Value{-0.5});
    EXPECT_EQ(TextToValue(ftBCD, "-.5"), data::Value{std::string("-0.5")});
    EXPECT_EQ(TextToValue(ftBCD, ".25"), data::Value{std::string("0.25")});
    EXPECT_EQ(TextToValue(ftBCD, "12345678901234567890.123"),
              data::Value{std::string("12345678901234567890.123")});
    EXPECT_EQ(TextToValue(ftFloat, "1.5E+20"), data::Value{1.5e20});
    EXPECT_EQ(TextToValue(ftDateTime, "2012-03-15 09:30:05"),
              data::Value{std::string("2012-03-15 09:30:05")});
    EXPECT_EQ(ValueToText(data::Value{std::int64_t{11}}), "11");
    EXPECT_EQ(ValueToText(data::Value{2.5}), "2.5");
    // Numbers go both ways with a point and no more digits than the double needs, whatever
    // locale the process runs in (C library conversions would follow LC_NUMERIC).
    EXPECT_EQ(ValueToText(data::Value{0.1}), "0.1");
    EXPECT_EQ(ValueToText(data::Value{-1.5e300}), "-1.5e+300");
    EXPECT_EQ(TextToValue(ftFloat, "1.5E+20"), data::Value{1.5e20});
    EXPECT_THROW(TextToValue(ftFloat, "1,5"), EOracleError);
    EXPECT_EQ(ValueToText(data::Value{std::string("日本語")}), "日本語");
}

TEST(OracleDialect, ServerErrorsMapOntoTheProgramsNumbersAndNameTheConstraint) {
    const std::pair<int, int> cases[] = {{1, 1},        {54, 54},     {3113, 3113},
                                         {3114, 3113},  {3135, 3113}, {28, 3113},
                                         {12537, 3113}, {1400, 1400}, {942, 942}};
    for (auto [ora, program] : cases) EXPECT_EQ(ProgramErrorCode(ora), program) << ora;
    EXPECT_EQ(NativeCode(54), "ORA-00054");
    const std::pair<int, data::ErrorKind> kinds[] = {
        {1, data::ErrorKind::UniqueViolated},
        {1400, data::ErrorKind::NotNullViolated},
        {2291, data::ErrorKind::ForeignKeyViolated},
        {2290, data::ErrorKind::CheckViolated},
        {12899, data::ErrorKind::ValueTooLong},
        {1438, data::ErrorKind::ValueOutOfRange},
        {1861, data::ErrorKind::InvalidValue},
        {54, data::ErrorKind::Busy},
        {60, data::ErrorKind::Conflict},
        {1031, data::ErrorKind::NoPrivilege},
        {1653, data::ErrorKind::DiskFull},
        {942, data::ErrorKind::Other},
    };
    for (auto [ora, kind] : kinds) EXPECT_EQ(OracleErrorKind(ora), kind) << ora;
    EXPECT_EQ(ConstraintOf("ORA-00001: unique constraint (SCOTT.ITEMS_CODE_UK) violated"),
              "ITEMS_CODE_UK");
    EXPECT_EQ(ConstraintOf("ORA-00001: unique constraint (PK) violated"), "PK");
    EXPECT_EQ(ConstraintOf("ORA-00054: resource busy"), "");
}

TEST(OracleDialect, TheDriversStatementsBindByPositionAndSelectTheNewLobsForUpdate) {
    using W = WriteColumn;
    EXPECT_EQ(LockRowSql("ITEMS"), "SELECT 1 FROM ITEMS WHERE ROWID = :1 FOR UPDATE NOWAIT");
    EXPECT_EQ(ReadRowSql("\"My Table\"", {"A", "b"}),
              "SELECT \"A\", \"b\" FROM \"My Table\" WHERE ROWID = :1");
    EXPECT_EQ(ReadRowSql("T", {}), "SELECT 1 FROM T WHERE ROWID = :1");
    EXPECT_EQ(DeleteSql("T"), "DELETE FROM T WHERE ROWID = :1");
    EXPECT_EQ(InsertSql("T", {{"A", W::Bind},
                              {"C", W::EmptyBlob},
                              {"N", W::Null},
                              {"M", W::EmptyClob},
                              {"B", W::Bind}}),
              "INSERT INTO T (\"A\", \"C\", \"N\", \"M\", \"B\") VALUES (:1, EMPTY_BLOB(), NULL, "
              "EMPTY_CLOB(), :2)");
    EXPECT_EQ(InsertSql("T", {{"A", W::Default}}), "INSERT INTO T (\"A\") VALUES (DEFAULT)");
    EXPECT_EQ(UpdateSql("T", {{"A", W::Bind}, {"C", W::EmptyBlob}}),
              "UPDATE T SET \"A\" = :1, \"C\" = EMPTY_BLOB() WHERE ROWID = :2");
    EXPECT_EQ(LobLocatorsSql("T", {"C", "M"}),
              "SELECT \"C\", \"M\" FROM T WHERE ROWID = :1 FOR UPDATE NOWAIT");
    EXPECT_EQ(UpdateSql("T", {{"A", W::Null}}), "UPDATE T SET \"A\" = NULL WHERE ROWID = :1");
}

TEST(OracleDialect, TheTableOfAQueryIsItsOnlyTableAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"select rowid, ITEMS.* from ITEMS", "ITEMS"},
        {"select\n  rowid, T.*\nfrom\n  \"My Items\"\nwhere\n  0 = 1", "\"My Items\""},
        {"select rowid, a from scott.items i order by a", "scott.items"},
        {"select rowid, a from a, b", ""},
        {"select rowid, a from a join b on a.x = b.x", ""},
        {"select rowid from (select * from a)", ""},
        {"update a set x = 1", ""},
    };
    for (auto [sql, table] : cases) EXPECT_EQ(TableOfQuery(sql), table) << sql;
    EXPECT_EQ(DictionaryName("items"), "ITEMS");
    EXPECT_EQ(DictionaryName("\"My Items\""), "My Items");
    EXPECT_EQ(DictionaryName("scott.items"), "");
}

TEST(OracleDialect, ALobIsWrittenInWholeWritesAtOffsetsThatLeaveNothingOpenBetweenThem) {
    struct Sent {
        std::string data;
        oraub8 offset;
    };
    // Runs a write of `content` in chunks of `chunk` bytes; the source ends after `sourceEnds`
    // bytes; progress cancels at call `cancelAt` (0: never).
    auto run = [](const std::string& content, std::size_t chunk, bool text, std::size_t sourceEnds,
                  int cancelAt, std::vector<Sent>& sent) {
        int calls = 0;
        WriteChunks(
            static_cast<std::int64_t>(content.size()), chunk, text,
            [&](std::int64_t offset, char* buffer, std::size_t length) {
                const auto at = static_cast<std::size_t>(offset);
                const std::size_t n = at >= sourceEnds ? 0 : std::min(length, sourceEnds - at);
                std::copy_n(content.data() + at, n, buffer);
                return n;
            },
            [&](const char* data, std::size_t length, oraub8 offset) {
                sent.push_back({std::string(data, length), offset});
                return OCI_SUCCESS;
            },
            [&](std::int64_t) {
                if (++calls == cancelAt) throw EAbort("cancelled");
            });
    };
    auto describe = [](const std::vector<Sent>& sent) {
        std::string s;
        for (const Sent& x : sent) s += std::to_string(x.offset) + ":" + x.data + " ";
        return s;
    };
    struct Case {
        const char* what;
        std::string content;
        std::size_t chunk;
        bool text;
        const char* expected;
    } const cases[] = {
        {"fits in one write", "abcd", 4, false, "1:abcd "},
        {"bytes at byte offsets", "abcdefghij", 4, false, "1:abcd 5:efgh 9:ij "},
        {"nothing for an empty content: the statement's empty LOB stays", "", 4, false, ""},
        // "é" is two bytes, one character; "𝄞" four bytes, two UTF-16 code units.
        {"a CLOB's writes end on whole characters, offsets in UTF-16 units", "aéé𝄞b", 4, true,
         "1:aé 3:é 4:𝄞 6:b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Sent> sent;
        run(c.content, c.chunk, c.text, c.content.size(), 0, sent);
        EXPECT_EQ(describe(sent), c.expected);
        std::string joined;
        for (const Sent& x : sent) joined += x.data;
        EXPECT_EQ(joined, c.content);
    }
    {
        // Cancelled after the first write: nothing more is sent, nothing is left to end.
        std::vector<Sent> sent;
        EXPECT_THROW(run("abcdefghij", 4, false, 10, 1, sent), EAbort);
        EXPECT_EQ(describe(sent), "1:abcd ");
    }
    {
        // The file shrank while it was being written.
        std::vector<Sent> sent;
        try {
            run("abcdefghij", 4, false, 6, 0, sent);
            FAIL();
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kOracleLobTooShort, "6", "10"));
        }
        EXPECT_EQ(describe(sent), "1:abcd 5:ef ");
    }
    // A write the client did not finish is an error, not a success.
    EXPECT_THROW(
        WriteChunks(
            10, 4, false, [&](std::int64_t, char*, std::size_t length) { return length; },
            [&](const char*, std::size_t, oraub8) { return OCI_NEED_DATA; }, [](std::int64_t) {}),
        EOracleError);
}

// The driver itself on the stand-in client library.
class OracleDoubleTest : public ::testing::Test {
protected:
    std::unique_ptr<data::Connection> Open(const std::string& schema) {
        database_ = backend_.Create(schema);
        return data::Connect({"quillan", "quillan", database_});
    }
    testdata::Rows Query(const std::string& sql) { return backend_.Query(sql); }

    testdata::OracleDoubleBackend backend_;
    std::string database_;
};

namespace {

std::string ReadAll(data::BlobReader& reader, std::size_t chunk) {
    std::string all, buffer(chunk, '\0');
    for (std::int64_t at = 0;;) {
        const std::size_t n = reader.Read(at, buffer.data(), buffer.size());
        if (n == 0) return all;
        all.append(buffer.data(), n);
        at += static_cast<std::int64_t>(n);
    }
}

}  // namespace

TEST_F(OracleDoubleTest, JapaneseTextAndLargeClobsRoundTripInUtf8WhateverNlsLangSays) {
    ScopedEnv nls("NLS_LANG", "JAPANESE_JAPAN.JA16SJIS");
    auto conn =
        Open("CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, TITLE NVARCHAR2(10), BODY CLOB);");
    // Three bytes a character: the pieces of the write and the chunks of the read split characters.
    std::string body;
    while (body.size() < (std::size_t{3} << 20)) body += "日本語のメモ、";
    const std::string rowId = conn->InsertRow(
        "NOTES",
        {{"TITLE", std::string("日本語の題名")}, {"BODY", data::BlobContent::FromBytes(body)}});
    conn->Commit();
    EXPECT_EQ(Query("SELECT TITLE, length(BODY) FROM NOTES"),
              (testdata::Rows{{"日本語の題名", std::to_string(body.size() / 3)}}));

    auto reader = conn->OpenBlob("NOTES", "BODY", rowId);
    EXPECT_EQ(reader->Size(), static_cast<std::int64_t>(body.size()))
        << "bytes of UTF-8, though the server counts a CLOB in characters";
    EXPECT_EQ(ReadAll(*reader, data::BlobContent::kChunkSize), body);
    // Back to an earlier place: read again from the start up to there.
    char three[3];
    ASSERT_EQ(reader->Read(3, three, 3), 3u);
    EXPECT_EQ(std::string(three, 3), "本");
}

TEST_F(OracleDoubleTest, AClobWithCharactersOutsideTheBmpRoundTripsAcrossManyWrites) {
    auto conn = Open("CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, BODY CLOB);");
    // Four bytes and two UTF-16 code units a character, mixed with one-byte ones: the writes'
    // offsets and the reads' steps must count code units, and no write may split a character.
    std::string body;
    while (body.size() < 3 * data::BlobContent::kChunkSize) body += "😀a𠮷";
    const std::string rowId =
        conn->InsertRow("NOTES", {{"BODY", data::BlobContent::FromBytes(body)}});
    conn->Commit();
    EXPECT_EQ(Query("SELECT BODY = '" + body + "' FROM NOTES"), (testdata::Rows{{"1"}}));
    auto reader = conn->OpenBlob("NOTES", "BODY", rowId);
    EXPECT_EQ(reader->Size(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(ReadAll(*reader, 1000), body);
}

TEST_F(OracleDoubleTest, ColumnsComeWithOraclesTypesSizesAndTexts) {
    const std::string kTinyNumber =
        "-." + std::string(22, '0') + "1234567890123456789012345678901234567890";
    ASSERT_EQ(kTinyNumber.size(), 64u);
    auto conn = Open(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, CODE CHAR(4) NOT NULL, NAME NVARCHAR2(10), FLAGS "
        "RAW(2), "
        "PRICE NUMBER(10,2), RATE NUMBER, AT DATE, BODY BLOB, TINY NUMBER);"
        // The longest text Oracle writes for a number: 64 characters.
        "INSERT INTO T VALUES (7, 'AB', '名前', x'0AFF', 0.5, -0.25, '2024-05-06', x'010203', "
        "CAST('" +
        kTinyNumber + "' AS BLOB));");
    auto cursor = conn->OpenCursor("select rowid, T.*, length(NAME) AS LEN from T");
    ASSERT_TRUE(cursor->HasRowId());
    EXPECT_EQ(cursor->Table(), "T");
    struct Expect {
        const char* name;
        TFieldType type;
        int size;
        bool notNull;
        bool own;
        data::Value value;
    } const expected[] = {
        {"ID", ftInteger, 0, false, true,
         data::Value{std::int64_t{7}}},  // an identity: the server fills it
        {"CODE", ftString, 4, true, true, data::Value{std::string("AB  ")}},
        {"NAME", ftString, 10, false, true, data::Value{std::string("名前")}},
        {"FLAGS", ftString, 4, false, true, data::Value{std::string("0AFF")}},
        {"PRICE", ftBCD, 0, false, true, data::Value{std::string("0.5")}},
        {"RATE", ftBCD, 0, false, true, data::Value{std::string("-0.25")}},
        {"AT", ftDateTime, 0, false, true, data::Value{std::string("2024-05-06 00:00:00")}},
        {"BODY", ftBlob, 0, false, true, data::Value{data::DbBlob{3}}},
        {"TINY", ftBCD, 0, false, true, data::Value{"-0" + kTinyNumber.substr(1)}},
        {"LEN", ftString, 4000, false, false, data::Value{std::string("2")}},
    };
    const auto& columns = cursor->Columns();
    ASSERT_EQ(columns.size(), std::size(expected));
    std::string rowId;
    std::vector<data::Value> values;
    ASSERT_TRUE(cursor->Next(rowId, values));
    EXPECT_EQ(rowId, "AAAAAAAAAAAAAAAAAH");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(columns[i].name, expected[i].name);
        EXPECT_EQ(columns[i].type, expected[i].type);
        EXPECT_EQ(columns[i].size, expected[i].size);
        EXPECT_EQ(columns[i].notNull, expected[i].notNull);
        EXPECT_EQ(columns[i].column.empty(), !expected[i].own);
        EXPECT_EQ(values.at(i), expected[i].value);
    }
    EXPECT_FALSE(cursor->Next(rowId, values));
}

TEST_F(OracleDoubleTest, AFailedLogonShowsTheServersOwnMessage) {
    database_ = backend_.Create("CREATE TABLE T (A INTEGER);");
    struct Case {
        data::ConnectParams params;
        const char* message;
    } const cases[] = {
        {{"quillan", "", database_}, "ORA-01005: null password given; logon denied"},
        {{"quillan", "quillan", database_ + ".missing"},
         "ORA-12154: TNS:could not resolve the connect identifier"},
    };
    for (const Case& c : cases) {
        try {
            data::Connect(c.params);
            FAIL() << c.message;
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.Message().rfind(data::texts::Format(data::texts::kOracleConnectFailed, "")),
                      0u)
                << e.Message();
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
    }
}

TEST_F(OracleDoubleTest, ACancelledLobWriteEndsItsStreamAndTheApplyUndoesTheRow) {
    auto conn = Open("CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, BODY BLOB);");
    const auto content = data::BlobContent::FromBytes(std::string(std::size_t{3} << 20, 'x'));
    int chunks = 0;
    conn->SetWriteProgress([&](std::int64_t) {
        if (++chunks == 2) throw EAbort("cancelled");
    });
    {
        data::Connection::Apply apply(*conn);
        EXPECT_THROW(conn->InsertRow("DOCS", {{"BODY", content}}), EAbort);
    }
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(Query("SELECT count(*) FROM DOCS"), (testdata::Rows{{"0"}}));

    // The session goes on: the next write streams from the start.
    conn->SetWriteProgress({});
    const std::string rowId = conn->InsertRow("DOCS", {{"BODY", content}});
    conn->Commit();
    EXPECT_EQ(Query("SELECT length(BODY) FROM DOCS"),
              (testdata::Rows{{std::to_string(content->Size())}}));
    EXPECT_EQ(conn->OpenBlob("DOCS", "BODY", rowId)->Size(), content->Size());
}

TEST_F(OracleDoubleTest, EveryByteOfALobIsReportedWhetherBoundInItsStatementOrWrittenAfterIt) {
    auto conn = Open("CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, BODY BLOB, NOTE CLOB);");
    const std::int64_t limit = data::BlobContent::kMemoryThreshold;
    for (const std::int64_t size : {std::int64_t{1}, limit, limit + 1, 3 * limit}) {
        SCOPED_TRACE(size);
        std::int64_t reported = 0;
        conn->SetWriteProgress([&](std::int64_t bytes) { reported += bytes; });
        const std::string text(static_cast<std::size_t>(size), 'n');
        const std::string rowId = conn->InsertRow(
            "DOCS", {{"BODY", data::BlobContent::FromBytes(std::string(text.size(), 'b'))},
                     {"NOTE", text}});
        EXPECT_EQ(reported, 2 * size);
        EXPECT_EQ(conn->OpenBlob("DOCS", "BODY", rowId)->Size(), size);
        EXPECT_TRUE(ReadAll(*conn->OpenBlob("DOCS", "NOTE", rowId), 1 << 20) == text);
    }
    conn->SetWriteProgress({});
}

TEST_F(OracleDoubleTest, LosingTheConnectionDuringApplyGivesAClearErrorAndKeepsEveryCachedChange) {
    database_ = backend_.Create(
        "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, CODE VARCHAR(5), QTY INTEGER);"
        "INSERT INTO DOCS (CODE, QTY) VALUES ('A', 10), ('B', 20);");
    TOracleSession session(nullptr);
    session.SetLogonUsername(backend_.LogonUser());
    session.SetLogonDatabase(database_);
    session.LogOn();
    TOracleDataSet docs(nullptr);
    docs.SetSession(&session);
    docs.SetCachedUpdates(true);
    docs.SetLockingMode(lmLockImmediate);
    for (const auto& line : testdata::TableStatement("DOCS")) docs.SQL().Add(line);
    docs.Open();
    docs.Edit();
    docs.FieldByName("QTY")->SetAsInteger(5);
    docs.Post();
    docs.Append();
    docs.FieldByName("CODE")->SetAsString("N");
    docs.Post();

    using Sever = void (*)(const char*);
    std::unique_ptr<void, int (*)(void*)> client(dlopen(QUILLAN_OCI_DOUBLE, RTLD_NOW | RTLD_NOLOAD),
                                                 &dlclose);
    ASSERT_TRUE(client) << "the driver loaded the double";
    reinterpret_cast<Sever>(dlsym(client.get(), "QuillanOciDoubleSever"))(database_.c_str());

    try {
        session.ApplyUpdates({&docs}, true);
        FAIL() << "applied";
    } catch (const EOracleError& e) {
        const std::string lead = data::texts::Format(data::texts::kOracleConnectionLost, "");
        EXPECT_EQ(e.Message().rfind(lead, 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("ORA-03113"), std::string::npos) << e.Message();
        EXPECT_EQ(e.ErrorCode(), 3113);
    }
    EXPECT_EQ(docs.RowStatus(0), data::RowOp::Modified);
    EXPECT_EQ(docs.RowStatus(2), data::RowOp::Inserted);
    EXPECT_EQ(Query("SELECT QTY FROM DOCS WHERE CODE = 'A'"), (testdata::Rows{{"10"}}));

    session.LogOn();  // the same changes go in after logging on again
    session.ApplyUpdates({&docs}, true);
    EXPECT_EQ(Query("SELECT CODE, QTY FROM DOCS ORDER BY ID"),
              (testdata::Rows{{"A", "5"}, {"B", "20"}, {"N", "<null>"}}));
}

TEST_F(OracleDoubleTest, LongAndLongRawAreReadAndWrittenWholeUpToWhatCanBeReadBack) {
    // A table holds one LONG or LONG RAW column at most.
    auto conn = Open(
        "CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, NOTE LONG);"
        "CREATE TABLE SCANS (ID INTEGER PRIMARY KEY, IMAGE LONG RAW);");
    std::string note, image;
    while (note.size() < (std::size_t{2} << 20)) note += "長いテキスト";
    for (int i = 0; i < kLongBytes; ++i) image += static_cast<char>(i * 7);
    conn->InsertRow("NOTES", {{"NOTE", note}});
    conn->InsertRow("SCANS", {{"IMAGE", data::BlobContent::FromBytes(image)}});
    // One byte more could be written, but never read back: it is refused before anything is.
    try {
        conn->InsertRow("SCANS", {{"IMAGE", data::BlobContent::FromBytes(image + "!")}});
        FAIL() << "wrote a LONG RAW that cannot be read back";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kOracleLongTooLargeToWrite, "IMAGE",
                                                   std::to_string(kLongBytes + 1), "8"));
    }
    conn->Commit();
    EXPECT_EQ(Query("SELECT count(*) FROM SCANS"), (testdata::Rows{{"1"}}));

    for (const auto& [table, expected] :
         {std::pair<const char*, const std::string*>{"NOTES", &note}, {"SCANS", &image}}) {
        SCOPED_TRACE(table);
        auto cursor = conn->OpenCursor(std::string("select rowid, ") + table + ".* from " + table);
        EXPECT_EQ(cursor->Columns().at(1).type, expected == &note ? ftMemo : ftBlob);
        std::string rowId;
        std::vector<data::Value> values;
        ASSERT_TRUE(cursor->Next(rowId, values));
        if (expected == &note) {
            EXPECT_EQ(values.at(1), data::Value{note});
        } else {
            // Its bytes are read when asked for, as a BLOB's.
            EXPECT_EQ(values.at(1), data::Value{data::DbBlob{kLongBytes}});
            EXPECT_TRUE(ReadAll(*conn->OpenBlob(table, "IMAGE", rowId),
                                data::BlobContent::kChunkSize) == image);
        }
    }
}

// More than 4000 bytes go to a statement's LONG column or to its LOB columns, not both
// (ORA-22295). Beside a long LONG RAW, a LOB content up to 4000 bytes is still bound in the
// statement, where a trigger sees it; a larger one goes in through its locator afterwards, and the
// trigger saw it empty.
TEST_F(OracleDoubleTest, ALongRawAndALobOverFourThousandBytesGoInOneRowWithoutBindingBoth) {
    auto conn = Open(
        "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, SCAN LONG RAW, BODY BLOB, NOTE CLOB);"
        "CREATE TABLE HISTORY (ID INTEGER, BODY BLOB, NOTE CLOB);"
        "CREATE TRIGGER KEEP_I AFTER INSERT ON DOCS BEGIN INSERT INTO HISTORY VALUES (NEW.ID, "
        "NEW.BODY, NEW.NOTE); END;"
        "CREATE TRIGGER KEEP_U AFTER UPDATE ON DOCS BEGIN INSERT INTO HISTORY VALUES (NEW.ID, "
        "NEW.BODY, NEW.NOTE); END;");
    struct Case {
        const char* what;
        int scan, body;
        int seenByTrigger;
    } const cases[] = {
        {"a LOB over 4000 bytes beside a LONG RAW over 4000", 5000, 5000, 0},
        {"a LOB of 4000 bytes beside a LONG RAW over 4000", 5000, 4000, 4000},
        {"a LOB over 4000 bytes beside a LONG RAW of 4000", 4000, 5000, 5000},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool update : {false, true}) {
            const std::string scan(static_cast<std::size_t>(c.scan), 's');
            const std::string body(static_cast<std::size_t>(c.body), 'b');
            const data::ColumnValues values{{"SCAN", data::BlobContent::FromBytes(scan)},
                                            {"BODY", data::BlobContent::FromBytes(body)},
                                            {"NOTE", std::string(body.size(), 'n')}};
            if (update) {
                conn->UpdateRow("DOCS", conn->InsertRow("DOCS", {{"ID", std::to_string(++id)}}),
                                values);
            } else {
                data::ColumnValues withId = values;
                withId.emplace_back("ID", std::to_string(++id));
                conn->InsertRow("DOCS", withId);
            }
            conn->Commit();
            const std::string where = " WHERE ID = " + std::to_string(id);
            // Every byte as it went in: the lengths, and nothing but the bytes written.
            EXPECT_EQ(
                Query(
                    "SELECT length(SCAN), length(BODY), length(NOTE), replace(CAST(SCAN AS TEXT), "
                    "'s', '') "
                    "|| replace(CAST(BODY AS TEXT), 'b', '') || replace(NOTE, 'n', '') FROM DOCS" +
                    where),
                (testdata::Rows{
                    {std::to_string(c.scan), std::to_string(c.body), std::to_string(c.body), ""}}));
            EXPECT_EQ(Query("SELECT length(BODY), length(NOTE) FROM HISTORY" + where +
                            " AND BODY IS NOT NULL"),
                      (testdata::Rows{
                          {std::to_string(c.seenByTrigger), std::to_string(c.seenByTrigger)}}))
                << (update ? "update" : "insert");
        }
    }
}

TEST_F(OracleDoubleTest, ABfileSavesToAFileButRefusesToBeLoaded) {
    QTemporaryDir dir;
    const std::string source = dir.path().toStdString() + "/server-side.bin";
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 13);
    {
        QFile f(QString::fromStdString(source));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // The double keeps a BFILE as the path of the file it points at.
    database_ = backend_.Create(
        "CREATE TABLE FILES (ID INTEGER PRIMARY KEY, DOC BFILE);"
        "INSERT INTO FILES VALUES (1, '" +
        source + "'), (2, NULL);");
    TOracleSession session(nullptr);
    session.SetLogonUsername(backend_.LogonUser());
    session.SetLogonDatabase(database_);
    session.LogOn();
    TOracleDataSet files(nullptr);
    files.SetSession(&session);
    files.SetCachedUpdates(true);
    for (const auto& line : testdata::TableStatement("FILES")) files.SQL().Add(line);
    files.Open();
    EXPECT_EQ(files.BlobSize(0, 1), static_cast<std::int64_t>(bytes.size()));
    EXPECT_TRUE(files.IsNull(1, 1));

    auto* doc = static_cast<TBlobField*>(files.FieldByName("DOC"));
    const std::string saved = dir.path().toStdString() + "/saved.bin";
    doc->SaveToFile(saved);
    QFile f(QString::fromStdString(saved));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), bytes);

    files.Edit();
    doc->LoadFromFile(saved);
    files.Post();
    try {
        session.ApplyUpdates({&files}, true);
        FAIL() << "loaded into a BFILE";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kOracleBfileReadOnly, "DOC"));
    }
    EXPECT_EQ(files.RowStatus(0), data::RowOp::Modified) << "the change stays for the user to undo";
}

TEST_F(OracleDoubleTest, AWriteByRowidMustChangeExactlyTheOneRowItNames) {
    auto conn = Open(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, A VARCHAR(3));"
        "INSERT INTO T (A) VALUES ('a'), ('b');"
        // A rule of the database that quietly refuses to change row 1.
        "CREATE TRIGGER KEEP_ONE BEFORE UPDATE ON T WHEN OLD.ID = 1 BEGIN SELECT RAISE(IGNORE); "
        "END;"
        "CREATE TRIGGER KEEP_ONE_D BEFORE DELETE ON T WHEN OLD.ID = 1 BEGIN SELECT RAISE(IGNORE); "
        "END;");
    const std::string first = "AAAAAAAAAAAAAAAAAB", second = "AAAAAAAAAAAAAAAAAC";
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* message;
    } const cases[] = {
        {"an update the database refused on a row this transaction locked",
         [&] {
             conn->LockRow("T", first);
             conn->UpdateRow("T", first, {{"A", std::string("x")}});
         },
         data::texts::kRowNotChangeable},
        {"a delete the database refused on a row this transaction locked",
         [&] {
             conn->LockRow("T", first);
             conn->DeleteRow("T", first);
         },
         data::texts::kRowNotChangeable},
        {"an update of a row another user deleted",
         [&] {
             Query("DELETE FROM T WHERE ID = 2");
             conn->UpdateRow("T", second, {{"A", std::string("x")}});
         },
         data::texts::kRowVanished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.write();
            FAIL() << "wrote";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.Message(), data::texts::Format(c.message));
        }
        conn->Rollback();
    }
}

TEST_F(OracleDoubleTest, ALobATriggerMadeNullIsNamedInsteadOfWrittenThroughNothing) {
    auto conn = Open(
        "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, BODY BLOB);"
        "CREATE TRIGGER NO_BODY AFTER INSERT ON DOCS BEGIN "
        "UPDATE DOCS SET BODY = NULL WHERE ID = NEW.ID; END;");
    // A content too large to be bound in the INSERT goes in through the LOB the INSERT made.
    const std::string large(static_cast<std::size_t>(data::BlobContent::kMemoryThreshold) + 1, 'b');
    try {
        conn->InsertRow("DOCS", {{"BODY", data::BlobContent::FromBytes(large)}});
        FAIL() << "wrote";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kOracleLobMadeNull, "BODY"));
    }
}

TEST_F(OracleDoubleTest, ARowIsReReadWithoutColumnsAndALongIsBoundAfterEveryOtherValue) {
    // A VARCHAR2 of a database with MAX_STRING_SIZE = EXTENDED holds more than 4000 bytes.
    auto conn = Open("CREATE TABLE T (ID INTEGER PRIMARY KEY, NOTE LONG, A VARCHAR(32767));");
    const std::string note(5000, 'n'), text(4001, 't');
    const std::string rowId = conn->InsertRow("T", {{"NOTE", note}, {"A", text}});
    conn->UpdateRow("T", rowId, {{"NOTE", note + "!"}, {"A", text}});
    conn->Commit();
    EXPECT_EQ(Query("SELECT length(NOTE), length(A) FROM T"), (testdata::Rows{{"5001", "4001"}}));
    std::vector<data::Value> values;
    EXPECT_TRUE(conn->ReadRow("T", rowId, {}, values)) << "only whether the row is there";
    EXPECT_FALSE(conn->ReadRow("T", "AAAAAAAAAAAAAAAAAZ", {}, values));
}

TEST_F(OracleDoubleTest, AValueLongerThanItsBufferIsRefusedNamingTheColumnNeverShownCutShort) {
    // The double stores what SQLite takes: more than the column's declared size. The program
    // writes no LONG it cannot read back, but another one may have written a larger one.
    database_ = backend_.Create(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, CODE VARCHAR(2));"
        "INSERT INTO T (CODE) VALUES ('abcdefghijk');"
        "CREATE TABLE OLD (ID INTEGER PRIMARY KEY, NOTE LONG);"
        "INSERT INTO OLD (NOTE) VALUES (replace(hex(zeroblob(4718592)), '0', 'n'));");
    auto conn = data::Connect({"quillan", "quillan", database_});
    struct Case {
        const char* sql;
        std::string message;
    } const cases[] = {
        {"select rowid, T.* from T",
         data::texts::Format(data::texts::kOracleValueTruncated, "CODE", "8")},
        {"select rowid, OLD.* from OLD",
         data::texts::Format(data::texts::kOracleLongTooLarge, "NOTE", "8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto cursor = conn->OpenCursor(c.sql);
        std::string rowId;
        std::vector<data::Value> values;
        try {
            cursor->Next(rowId, values);
            FAIL() << "fetched";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(OracleDoubleTest, ABfileWhoseFileIsGoneShowsAsMissingNotNullAndTheTableStaysOpen) {
    auto conn = Open(
        "CREATE TABLE FILES (ID INTEGER PRIMARY KEY, DOC BFILE);"
        "INSERT INTO FILES VALUES (1, '/nonexistent/quillan/gone.bin'), (2, NULL), (3, NULL);");
    auto cursor = conn->OpenCursor("select rowid, FILES.* from FILES");
    std::string rowId;
    std::vector<data::Value> values;
    ASSERT_TRUE(cursor->Next(rowId, values));
    const auto* missing = std::get_if<data::DbBlob>(&values.at(1));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->Missing());
    EXPECT_EQ(data::BlobSizeOf(values.at(1)), 0) << "no bytes to count";
    for (int row = 2; row <= 3; ++row) {
        ASSERT_TRUE(cursor->Next(rowId, values)) << "the rows after it still come";
        EXPECT_TRUE(data::IsNullValue(values.at(1))) << row;
    }
    try {
        ReadAll(*conn->OpenBlob("FILES", "DOC", "AAAAAAAAAAAAAAAAAB"), 4096);
        FAIL() << "read a missing file";
    } catch (const EOracleError& e) {
        // What failed, in the program's words, then the server's reason.
        const std::string lead = data::texts::Format(data::texts::kOracleBfileMissing, "DOC", "");
        EXPECT_EQ(e.Message().substr(0, lead.size()), lead) << e.Message();
        EXPECT_NE(e.Message().find("ORA-22288"), std::string::npos) << e.Message();
    }
}

TEST_F(OracleDoubleTest, NationalColumnsKeepJapaneseInADatabaseWhoseCharacterSetLacksIt) {
    auto conn = Open(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME NVARCHAR(20), CODE NCHAR(3), NOTE NCLOB, "
        "PLAIN VARCHAR(20));");
    using Charset = void (*)(const char*, const char*);
    std::unique_ptr<void, int (*)(void*)> client(dlopen(QUILLAN_OCI_DOUBLE, RTLD_NOW | RTLD_NOLOAD),
                                                 &dlclose);
    ASSERT_TRUE(client);
    reinterpret_cast<Charset>(dlsym(client.get(), "QuillanOciDoubleDatabaseCharset"))(
        database_.c_str(), "WE8ISO8859P1");
    // A note bound in the INSERT, and one too large for that, written through its locator.
    std::string large;
    while (large.size() <= static_cast<std::size_t>(data::BlobContent::kMemoryThreshold))
        large += "長いメモの一行。";
    conn->InsertRow("T", {{"ID", std::string("1")},
                          {"NAME", std::string("日本語")},
                          {"CODE", std::string("漢字か")},
                          {"NOTE", std::string("短いメモ")},
                          {"PLAIN", std::string("café 日本")}});
    conn->InsertRow("T", {{"ID", std::string("2")}, {"NOTE", data::BlobContent::FromBytes(large)}});
    conn->Commit();
    // The database's own character set has no kanji: the plain column shows that it is narrow.
    EXPECT_EQ(Query("SELECT NAME, CODE, NOTE, PLAIN FROM T WHERE ID = 1"),
              (testdata::Rows{{"日本語", "漢字か", "短いメモ", "café ¿¿"}}));
    EXPECT_TRUE(Query("SELECT NOTE FROM T WHERE ID = 2").at(0).at(0) == large);

    auto cursor = conn->OpenCursor("select rowid, T.* from T order by ID");
    std::string rowId;
    std::vector<data::Value> values;
    ASSERT_TRUE(cursor->Next(rowId, values));
    EXPECT_EQ(values.at(1), data::Value{std::string("日本語")});
    EXPECT_EQ(values.at(2), data::Value{std::string("漢字か")});
    EXPECT_EQ(ReadAll(*conn->OpenBlob("T", "NOTE", rowId), 4096), "短いメモ");
    ASSERT_TRUE(cursor->Next(rowId, values));
    EXPECT_TRUE(ReadAll(*conn->OpenBlob("T", "NOTE", rowId), 1 << 16) == large);
}

TEST_F(OracleDoubleTest, TimestampsKeepFractionsAndZoneBothWays) {
    auto conn = Open(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, AT TIMESTAMP(6), LOCAL_AT TIMESTAMP_TZ);"
        "INSERT INTO T VALUES (1, '2024-05-06 07:08:09.123456', '2024-05-06 07:08:09.500000 "
        "Asia/Tokyo');");
    auto cursor = conn->OpenCursor("select rowid, T.* from T");
    std::string rowId;
    std::vector<data::Value> values;
    ASSERT_TRUE(cursor->Next(rowId, values));
    EXPECT_EQ(values.at(1), data::Value{std::string("2024-05-06 07:08:09.123456")});
    EXPECT_EQ(values.at(2), data::Value{std::string("2024-05-06 07:08:09.500000 Asia/Tokyo")});
    // An edited value goes back as text in the session's form: in the zone it was read in.
    conn->UpdateRow("T", rowId,
                    {{"LOCAL_AT", std::string("2024-05-06 08:00:00.250000 Asia/Tokyo")}});
    conn->Commit();
    EXPECT_EQ(Query("SELECT LOCAL_AT FROM T"),
              (testdata::Rows{{"2024-05-06 08:00:00.250000 Asia/Tokyo"}}));
}

TEST_F(OracleDoubleTest, ATypeTheDriverDoesNotFetchIsShownReadOnlyByItsName) {
    auto conn = Open(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, DOC XMLTYPE, OK BOOLEAN, A VARCHAR(3));"
        "INSERT INTO T VALUES (1, '<a/>', 1, 'x');");
    auto cursor = conn->OpenCursor("select rowid, T.* from T");
    std::string rowId;
    std::vector<data::Value> values;
    ASSERT_TRUE(cursor->Next(rowId, values));
    EXPECT_EQ(values.at(1), data::Value{std::string("(XMLTYPE)")});
    EXPECT_EQ(values.at(2), data::Value{std::string("(BOOLEAN)")});
    EXPECT_EQ(values.at(3), data::Value{std::string("x")});
    const auto& columns = cursor->Columns();
    EXPECT_TRUE(columns.at(1).column.empty()) << "never written back";
    EXPECT_TRUE(columns.at(2).column.empty());
    EXPECT_EQ(columns.at(3).column, "A");
}

TEST_F(OracleDoubleTest, ARowOfDefaultsIsInsertedNamingOneColumn) {
    auto conn = Open("CREATE TABLE T (ID INTEGER PRIMARY KEY, A VARCHAR(3) DEFAULT 'x');");
    const std::string rowId = conn->InsertRow("T", {});
    conn->Commit();
    EXPECT_EQ(rowId, "AAAAAAAAAAAAAAAAAB") << "a ROWID as Oracle writes one";
    EXPECT_EQ(Query("SELECT ID, A FROM T"), (testdata::Rows{{"1", "x"}}));
}

TEST_F(OracleDoubleTest, ClosingTheConnectionRollsBackWhereLoggingOffWouldCommit) {
    auto conn = Open("CREATE TABLE T (ID INTEGER PRIMARY KEY, A VARCHAR(3));");
    conn->InsertRow("T", {{"A", std::string("new")}});
    ASSERT_TRUE(conn->InTransaction());
    conn.reset();
    EXPECT_EQ(Query("SELECT count(*) FROM T"), (testdata::Rows{{"0"}}));
}

TEST_F(OracleDoubleTest,
       ErrorsCarryTheServersCodeAndStatementAndALostCommitSaysItsOutcomeIsUnknown) {
    auto conn = Open(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, CODE VARCHAR(3) UNIQUE);"
        "INSERT INTO T (CODE) VALUES ('A');");
    try {
        conn->InsertRow("T", {{"CODE", std::string("A")}});
        FAIL() << "inserted a duplicate";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_EQ(e.NativeCode(), "ORA-00001");
        EXPECT_EQ(e.Statement(), "INSERT INTO T (\"CODE\") VALUES (:1)");
        EXPECT_EQ(e.ConstraintName(), "SYS_C_T_CODE");
        const std::string sentence(data::ErrorKindSentence(data::ErrorKind::UniqueViolated));
        EXPECT_EQ(e.Message().rfind(win32::Utf8ToAnsi(sentence), 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("ORA-00001: unique constraint"), std::string::npos);
    }

    conn->InsertRow("T", {{"CODE", std::string("B")}});
    std::unique_ptr<void, int (*)(void*)> client(dlopen(QUILLAN_OCI_DOUBLE, RTLD_NOW | RTLD_NOLOAD),
                                                 &dlclose);
    ASSERT_TRUE(client);
    using Sever = void (*)(const char*);
    reinterpret_cast<Sever>(dlsym(client.get(), "QuillanOciDoubleSever"))(database_.c_str());
    try {
        conn->Commit();
        FAIL() << "committed";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 3113);
        EXPECT_EQ(e.NativeCode(), "ORA-03113");
        const std::string lead = data::texts::Format(data::texts::kOracleCommitUnknown, "");
        EXPECT_EQ(e.Message().rfind(lead, 0), 0u) << e.Message();
    }
    EXPECT_FALSE(conn->InTransaction());
}

// SQL has no way to measure or search a LONG (it may be no function's argument): its size takes no
// part in a sort or a condition, nor its text in a "contains" condition, and saying so beats the
// server's ORA-00997. A find leaves it out and searches the other columns. A LOB beside it is
// measured.
TEST_F(OracleDoubleTest, ALongIsNeitherMeasuredNorSearchedBySqlWhileALobBesideItIsMeasured) {
    auto conn = Open(
        "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, NOTE LONG, BODY BLOB);"
        "INSERT INTO DOCS VALUES (1, 'abc', x'0102'), (2, 'a', x'01');");
    const std::string sql = "select rowid, DOCS.* from DOCS";
    constexpr std::size_t kNote = 1, kBody = 2;  // the row address is no column
    data::RowView bySize;
    bySize.order.push_back({kBody, false});
    auto cursor = conn->OpenCursor(sql, bySize);
    std::string rowId;
    std::vector<data::Value> values;
    ASSERT_TRUE(cursor->Next(rowId, values));
    EXPECT_EQ(values.at(0), data::Value{std::int64_t{2}}) << "the smaller BLOB first";

    data::RowView sorted, filtered, searched;
    sorted.order.push_back({kNote, true});
    filtered.filters.push_back({kNote, data::FilterOp::Greater, data::Value{std::int64_t{1}}});
    searched.filters.push_back({kNote, data::FilterOp::Contains, data::Value{std::string("b")}});
    for (const auto& [view, message] : {std::pair{&sorted, data::texts::kOracleLongHasNoSize},
                                        {&filtered, data::texts::kOracleLongHasNoSize},
                                        {&searched, data::texts::kOracleLongNotSearchable}}) {
        try {
            conn->OpenCursor(sql, *view);
            ADD_FAILURE() << "a LONG measured or searched";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), data::texts::Format(message, "NOTE"));
        }
    }

    struct Find {
        const char* text;
        std::vector<std::int64_t> ids;
    };
    for (const Find& f : {Find{"b", {}}, Find{"2", {2}}}) {
        SCOPED_TRACE(f.text);
        data::RowView found;
        found.find = f.text;
        found.findColumns = {0, kNote, kBody};
        auto rows = conn->OpenCursor(sql, found);
        std::vector<std::int64_t> ids;
        while (rows->Next(rowId, values)) ids.push_back(std::get<std::int64_t>(values.at(0)));
        EXPECT_EQ(ids, f.ids);
    }
}
