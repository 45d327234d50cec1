// When a row or a database file is held by someone else, the message names the holder where the
// database or the system says who it is, below the usual text; where it does not, the usual text
// stands alone. Each case has a real second session or process holding the lock.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <regex>
#include <thread>

#include "components/HLDDOA.h"
#include "data/DataFixture.h"
#include "platform/win32/CodePage.h"

namespace {

using testdata::PgSchema;
using testdata::PgSideDoor;

std::unique_ptr<TOracleSession> LogOn(const std::string& database, const std::string& user = {}) {
    auto session = std::make_unique<TOracleSession>(nullptr);
    session->SetLogonUsername(user);
    session->SetLogonDatabase(database);
    session->SetRollbackOnDisconnect(true);
    session->LogOn();
    return session;
}

// The house's data set, whose translation puts the program's own text for error 54.
std::unique_ptr<TCOracleDataSet> Rows(TOracleSession& session, const std::string& table) {
    auto ds = std::make_unique<TCOracleDataSet>(nullptr);
    ds->Loaded();
    ds->SetSession(&session);
    for (const std::string& line : testdata::TableStatement(table)) ds->SQL().Add(line);
    ds->Open();
    return ds;
}

// The error an edit of the first row raises.
EOracleError EditFails(TDataSet& rows) {
    try {
        rows.Edit();
    } catch (const EOracleError& e) {
        return e;
    }
    ADD_FAILURE() << "the edit went through";
    return EOracleError(0, "");
}

const std::string kLockedText = win32::Utf8ToAnsi(kRowLockedByOtherUserText);

void MakeDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, V TEXT); INSERT INTO T VALUES (1, 'a');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST(LockHolder, SqliteNamesTheOtherProgramThatWritesTheFile) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/held.db";
    MakeDatabase(path);
    QProcess shell;
    shell.start("sqlite3", {QString::fromStdString(path)});
    ASSERT_TRUE(shell.waitForStarted());
    shell.write("BEGIN IMMEDIATE;\nSELECT 'holding';\n");
    ASSERT_TRUE(shell.waitForReadyRead(10000));
    ASSERT_EQ(shell.readAllStandardOutput().trimmed(), "holding");

    auto session = LogOn(path);
    auto rows = Rows(*session, "\"T\"");
    const EOracleError e = EditFails(*rows);
    EXPECT_EQ(e.ErrorCode(), 54);
    const std::string holder = "プロセス sqlite3（PID " + std::to_string(shell.processId()) + "、ユーザー " +
                               getpwuid(getuid())->pw_name + "）がファイルを使用中です。";
    EXPECT_EQ(e.Message(), kLockedText + "\n" + win32::Utf8ToAnsi(holder));

    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(10000));
    rows->Edit();  // the holder is gone: the edit goes through
}

TEST(LockHolder, AHolderThatCannotBeNamedLeavesTheTextAlone) {
    // Another connection of this very process holds the file: the system names no other program.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/held.db";
    MakeDatabase(path);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto session = LogOn(path);
    auto rows = Rows(*session, "\"T\"");
    const EOracleError e = EditFails(*rows);
    EXPECT_EQ(e.ErrorCode(), 54);
    EXPECT_EQ(e.Message(), kLockedText);
    sqlite3_close_v2(other);
}

TEST(LockHolder, PostgresNamesTheSessionThatHoldsTheRowAndLeavesNoProbeBehind) {
    if (!PgSideDoor::ServerUrl()) GTEST_SKIP() << "QUILLAN_PG_URL is not set";
    PgSchema schema;
    schema.Query("CREATE TABLE t (id integer PRIMARY KEY, v text); INSERT INTO t VALUES (1, 'a');");
    auto holderSession = LogOn(schema.Url());
    auto theirs = Rows(*holderSession, "\"t\"");
    theirs->Edit();  // locks the row until it is saved or dropped

    auto session = LogOn(schema.Url());
    auto rows = Rows(*session, "\"t\"");
    const auto started = std::chrono::steady_clock::now();
    const EOracleError e = EditFails(*rows);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(e.ErrorCode(), 54);
    ASSERT_EQ(e.Message().substr(0, kLockedText.size() + 1), kLockedText + "\n") << e.Message();
    const std::string holder = win32::AnsiToUtf8(e.Message().substr(kLockedText.size() + 1));
    EXPECT_TRUE(std::regex_match(holder, std::regex("ユーザー quillan（QUILLAN、127\\.0\\.0\\.1）が [0-2][0-9]:[0-5][0-9] から編集中です。")))
        << holder;
    EXPECT_LT(took, std::chrono::seconds(2));
    // The probe is gone (its server process ends a moment after it hangs up), and nobody waits
    // for a lock.
    const std::string probes = "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'QUILLAN probe'";
    for (int i = 0; i < 200 && schema.Query(probes) != testdata::PgRows{{"0"}}; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(schema.Query(probes), (testdata::PgRows{{"0"}}));
    EXPECT_EQ(schema.Query("SELECT count(*) FROM pg_locks WHERE NOT granted"), (testdata::PgRows{{"0"}}));

    // A session waiting for the row ahead of the probe is named by the server as what the probe
    // waits for; it is not the holder.
    std::unique_ptr<PGconn, decltype(&PQfinish)> waiter(
        PQconnectdb((schema.Url() + "&application_name=waiter").c_str()), &PQfinish);
    ASSERT_EQ(PQstatus(waiter.get()), CONNECTION_OK) << PQerrorMessage(waiter.get());
    ASSERT_EQ(PQsendQuery(waiter.get(), "BEGIN; SELECT 1 FROM t WHERE id = 1 FOR UPDATE"), 1);
    for (int i = 0; i < 500 && schema.Query("SELECT count(*) FROM pg_locks WHERE NOT granted") == testdata::PgRows{{"0"}}; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const EOracleError queued = EditFails(*rows);
    const std::string named = win32::AnsiToUtf8(queued.Message().substr(std::min(queued.Message().size(), kLockedText.size() + 1)));
    EXPECT_TRUE(std::regex_match(named, std::regex("ユーザー quillan（QUILLAN、127\\.0\\.0\\.1）が [0-2][0-9]:[0-5][0-9] から編集中です。")))
        << queued.Message();

    theirs->Cancel();
    holderSession->Rollback();
    // The waiter gets the row once the holder lets go, and lets it go in turn.
    while (PGresult* r = PQgetResult(waiter.get())) PQclear(r);
    PQclear(PQexec(waiter.get(), "ROLLBACK"));
    rows->Edit();
}

#ifdef QUILLAN_OCI_DOUBLE
// On Oracle the holder is named as far as the user may read V$SESSION and V$TRANSACTION: without
// either, the house's text stands alone; with V$SESSION alone, the line says who but not since
// when; a probe that cannot log on within the second keeps nobody waiting. Each case holds the row
// from a second session of its own database.
TEST(LockHolder, OracleNamesTheSessionThatHoldsTheRowAsFarAsTheUserMayReadTheSessionViews) {
    const std::string osUser = getpwuid(getuid())->pw_name;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string who = "ユーザー QUILLAN（QUILLAN、" + osUser + "、" + host + "）が";
    struct Case {
        const char* what;
        std::vector<const char*> granted;
        std::string line;  // a pattern; empty: no line
        int logonMs = 0;   // how long the probe's logon takes
    } const cases[] = {
        {"no privilege", {}, ""},
        {"V$SESSION alone", {"V$SESSION"}, who + "編集中です。"},
        {"both views", {"V$SESSION", "V$TRANSACTION"},
         who + " [0-2][0-9]:[0-5][0-9] から編集中です。"},
        {"a probe whose logon takes two seconds", {"V$SESSION", "V$TRANSACTION"}, "", 2000},
    };
    using Grant = void (*)(const char*, const char*, const char*);
    using Delay = void (*)(int);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testdata::OracleDoubleBackend backend;
        const std::string database = backend.Create("CREATE TABLE T (ID INTEGER PRIMARY KEY, V TEXT); INSERT INTO T VALUES (1, 'a');");
        auto holderSession = LogOn(database, backend.LogonUser());
        auto theirs = Rows(*holderSession, "\"T\"");
        theirs->Edit();  // locks the row until it is saved or dropped

        std::unique_ptr<void, int (*)(void*)> client(dlopen(QUILLAN_OCI_DOUBLE, RTLD_NOW | RTLD_NOLOAD), &dlclose);
        ASSERT_TRUE(client) << "the driver loaded the double";
        for (const char* view : c.granted)
            reinterpret_cast<Grant>(dlsym(client.get(), "QuillanOciDoubleGrant"))(database.c_str(), "quillan", view);

        auto session = LogOn(database, backend.LogonUser());
        auto rows = Rows(*session, "\"T\"");
        const auto delay = reinterpret_cast<Delay>(dlsym(client.get(), "QuillanOciDoubleLogonDelay"));
        delay(c.logonMs);
        const auto started = std::chrono::steady_clock::now();
        const EOracleError e = EditFails(*rows);
        const auto took = std::chrono::steady_clock::now() - started;
        delay(0);
        EXPECT_EQ(e.ErrorCode(), 54);
        EXPECT_LT(took, std::chrono::milliseconds(1500));
        if (c.line.empty()) {
            EXPECT_EQ(e.Message(), kLockedText);
        } else {
            ASSERT_EQ(e.Message().substr(0, kLockedText.size() + 1), kLockedText + "\n") << e.Message();
            const std::string holder = win32::AnsiToUtf8(e.Message().substr(kLockedText.size() + 1));
            EXPECT_TRUE(std::regex_match(holder, std::regex(c.line))) << holder;
            // The probe logs off at once, and nobody waits for the row.
            TOracleDataSet sessions(nullptr);
            sessions.SetSession(session.get());
            sessions.SQL().Add("select SID from V$SESSION where MODULE = 'QUILLAN probe' or BLOCKING_SESSION is not null");
            for (int k = 0; k < 100; ++k) {
                sessions.Open();
                if (sessions.RecordCount() == 0) break;
                sessions.Close();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(sessions.RecordCount(), 0);
        }

        theirs->Cancel();
        holderSession->Rollback();
        rows->Edit();  // the holder is gone: the edit goes through
    }
}
#endif

}  // namespace
