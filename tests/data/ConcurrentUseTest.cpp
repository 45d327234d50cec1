// The session and its data sets when other programs use the same database, and when the session
// logs on again: no change is lost, and none is written to a row or a database it was not read from.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "data/DataFixture.h"
#include "platform/data/DataTexts.h"

using namespace testdata;

namespace {

const char* const kSchema = R"(
CREATE TABLE ITEMS (
  ITEM_ID INTEGER NOT NULL PRIMARY KEY,
  CODE    VARCHAR(5) NOT NULL UNIQUE,
  QTY     INTEGER CHECK (QTY <> 13)
);
INSERT INTO ITEMS (ITEM_ID, CODE, QTY) VALUES (1, 'A', 10), (2, 'B', 20), (3, 'C', 30), (4, 'D', 40), (5, 'E', 50);
)";

const char* const kReset =
    "DELETE FROM ITEMS; INSERT INTO ITEMS (ITEM_ID, CODE, QTY) VALUES (1, 'A', 10), (2, 'B', 20), "
    "(3, 'C', 30), (4, 'D', 40), (5, 'E', 50);";

const Rows kUntouched{{"1", "A", "10"}, {"2", "B", "20"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "E", "50"}};

}  // namespace

class ConcurrentUseTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        session = Connect(kSchema);
        Reopen();
    }

    // A fresh session and data set on the table as it is now.
    void Reopen() {
        items.reset();
        session = Session();
        items = DataSet(*session, TableStatement("ITEMS"));
        items->Open();
    }
    bool OnPostgres() const { return GetParam() == "PostgreSQL"; }
    // PostgreSQL and Oracle lock rows; SQLite has one lock for the whole file.
    bool RowLocks() const { return GetParam() != "SQLite"; }
    Rows Table() { return Query("SELECT ITEM_ID, CODE, QTY FROM ITEMS ORDER BY ITEM_ID"); }
    static Rows TableOf(Backend& backend) {
        return backend.Query("SELECT ITEM_ID, CODE, QTY FROM ITEMS ORDER BY ITEM_ID");
    }
    void SetQty(int row, int qty) {
        items->SetCurrentRow(row);
        items->Edit();
        items->FieldByName("QTY")->SetAsInteger(qty);
        items->Post();
    }
    // Changes on the first row, a deletion of the second: what a user leaves pending.
    void LeaveChangesPending() {
        SetQty(0, 11);
        items->SetCurrentRow(1);
        items->Delete();
        ASSERT_TRUE(items->UpdatesPending());
    }
    // The error code an apply fails with; -1 when it succeeded.
    int ApplyError() {
        try {
            session->ApplyUpdates({items.get()}, true);
            return -1;
        } catch (const EOracleError& e) {
            lastMessage = e.Message();
            return e.ErrorCode();
        }
    }
    // A second database with the same tables and rows.
    std::unique_ptr<Backend> OtherDatabase(std::string& database) {
        auto other = MakeBackend(GetParam());
        database = other->Create(kSchema);
        return other;
    }

    std::unique_ptr<TOracleSession> session;
    std::unique_ptr<TOracleDataSet> items;
    std::string lastMessage;
};

TEST_P(ConcurrentUseTest, ALogonToAnotherDatabaseAsksFirstAndNoIsANoLogonAtAll) {
    std::string otherDb;
    auto other = OtherDatabase(otherDb);
    LeaveChangesPending();
    int asked = 0;
    session->OnDiscardChanges = [&](TOracleSession*) {
        ++asked;
        return false;
    };
    session->SetLogonDatabase(otherDb);
    EXPECT_THROW(session->LogOn(), EAbort);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(items->Active());
    EXPECT_EQ(items->RowStatus(0), data::RowOp::Modified);
    EXPECT_EQ(ApplyError(), -1) << lastMessage;
    EXPECT_EQ(Table(), (Rows{{"1", "A", "11"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "E", "50"}}));
    EXPECT_EQ(TableOf(*other), kUntouched);
}

TEST_P(ConcurrentUseTest, ALogonToAnotherDatabaseClosesTheDataSetsOnceChangesMayGoOrWithoutChanges) {
    std::string otherDb;
    auto other = OtherDatabase(otherDb);
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending);
        Reopen();
        if (pending) LeaveChangesPending();
        int asked = 0;
        session->OnDiscardChanges = [&](TOracleSession*) {
            ++asked;
            return true;
        };
        session->SetLogonDatabase(otherDb);
        session->LogOn();
        EXPECT_EQ(asked, pending ? 1 : 0);
        EXPECT_FALSE(items->Active());
        EXPECT_FALSE(session->UpdatesPending());
        session->ApplyUpdates({items.get()}, true);  // nothing left to write anywhere
        EXPECT_EQ(TableOf(*other), kUntouched);
        EXPECT_EQ(Table(), kUntouched);
    }
}

TEST_P(ConcurrentUseTest, AFailedLogonKeepsTheConnectionItsLocksAndTheCache) {
    LeaveChangesPending();
    session->SetLogonDatabase(OnPostgres() ? "postgresql://127.0.0.1:1/nothing_here" : "/no/such/folder/x.db");
    EXPECT_THROW(session->LogOn(), EOracleError);
    EXPECT_TRUE(session->Connected());
    EXPECT_TRUE(items->Active());
    if (RowLocks()) {
        // The row lock of the pending change is still ours.
        auto otherSession = Session();
        auto theirs = DataSet(*otherSession, TableStatement("ITEMS"));
        theirs->Open();
        try {
            theirs->Edit();
            FAIL() << "edited a row this session holds";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.ErrorCode(), 54);
        }
    }
    EXPECT_EQ(ApplyError(), -1) << lastMessage;
    EXPECT_EQ(Table(), (Rows{{"1", "A", "11"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "E", "50"}}));
}

TEST_P(ConcurrentUseTest, RowsFromAnotherConnectionAreNeverLockedReadOrWrittenThroughThisOne) {
    std::string otherDb;
    auto other = OtherDatabase(otherDb);
    LeaveChangesPending();
    // A data set that cannot close when the session moves on keeps rows of the old database.
    items->BeforeClose = [](TDataSet*) { throw EDatabaseError("stays open"); };
    session->OnDiscardChanges = [](TOracleSession*) { return true; };
    session->SetLogonDatabase(otherDb);
    EXPECT_THROW(session->LogOn(), EDatabaseError);
    ASSERT_TRUE(items->Active());
    const std::string refused = data::texts::Format(data::texts::kOtherConnection);
    for (const auto& [what, work] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"apply", [&] { session->ApplyUpdates({items.get()}, true); }},
             {"edit", [&] { items->SetCurrentRow(2), items->Edit(); }},
             {"delete", [&] { items->SetCurrentRow(2), items->Delete(); }}}) {
        SCOPED_TRACE(what);
        try {
            work();
            FAIL() << "went through";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), refused);
        }
    }
    EXPECT_EQ(TableOf(*other), kUntouched);
    EXPECT_EQ(Table(), kUntouched);
}

TEST_P(ConcurrentUseTest, WhatAnotherProgramDidMeanwhileDecidesWhetherAPendingChangeIsWritten) {
    enum Outcome { Saved, Conflict, Refused };
    struct Scenario {
        const char* name;
        std::function<void()> ours;
        const char* theirs;  // SQL another program runs meanwhile; empty: nothing
        Outcome outcome;
        Rows after;
    } const scenarios[] = {
        {"nobody else wrote", [&] { SetQty(0, 11); }, "", Saved,
         {{"1", "A", "11"}, {"2", "B", "20"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "E", "50"}}},
        {"another row was changed", [&] { SetQty(0, 11); }, "UPDATE ITEMS SET QTY = 21 WHERE ITEM_ID = 2", Saved,
         {{"1", "A", "11"}, {"2", "B", "21"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "E", "50"}}},
        {"the same row was changed", [&] { SetQty(0, 11); }, "UPDATE ITEMS SET QTY = 99 WHERE ITEM_ID = 1", Conflict,
         {{"1", "A", "99"}, {"2", "B", "20"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "E", "50"}}},
        {"the changed row was deleted", [&] { SetQty(0, 11); }, "DELETE FROM ITEMS WHERE ITEM_ID = 1", Refused,
         {{"2", "B", "20"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "E", "50"}}},
        {"the deleted row was changed", [&] { items->SetCurrentRow(2), items->Delete(); },
         "UPDATE ITEMS SET QTY = 33 WHERE ITEM_ID = 3", Conflict,
         {{"1", "A", "10"}, {"2", "B", "20"}, {"3", "C", "33"}, {"4", "D", "40"}, {"5", "E", "50"}}},
        // SQLite gives the replacement the rowid of the row it replaces.
        {"the deleted row was replaced", [&] { items->SetCurrentRow(4), items->Delete(); },
         "DELETE FROM ITEMS WHERE ITEM_ID = 5; INSERT INTO ITEMS (ITEM_ID, CODE, QTY) VALUES (5, 'Z', 55)", Refused,
         {{"1", "A", "10"}, {"2", "B", "20"}, {"3", "C", "30"}, {"4", "D", "40"}, {"5", "Z", "55"}}},
    };
    // Locks go with the transaction: after a new logon to the same database nothing protects
    // the pending rows any more. SQLite holds no lock while a person edits in any case.
    for (const bool newLogon : {true, false}) {
        if (!newLogon && RowLocks()) continue;  // the row lock would make the other program wait
        for (const Scenario& s : scenarios) {
            SCOPED_TRACE(std::string(s.name) + (newLogon ? ", after a new logon" : ""));
            Query(kReset);
            Reopen();
            s.ours();
            const Rows cached{{items->DisplayText(0, 2), items->DisplayText(items->RecordCount() - 1, 1)}};
            if (newLogon) session->LogOn();
            if (*s.theirs) Query(s.theirs);
            const int error = ApplyError();
            EXPECT_EQ(Table(), s.after) << lastMessage;
            switch (s.outcome) {
            case Saved: EXPECT_EQ(error, -1) << lastMessage; break;
            case Conflict: EXPECT_EQ(error, 54) << lastMessage; break;
            case Refused: EXPECT_NE(error, -1); break;
            }
            if (s.outcome != Saved) {
                EXPECT_TRUE(items->UpdatesPending()) << "the cache keeps the change";
                EXPECT_EQ((Rows{{items->DisplayText(0, 2), items->DisplayText(items->RecordCount() - 1, 1)}}), cached);
            }
        }
    }
}

TEST_P(ConcurrentUseTest, WhatWasTakenForAnEditGoesWhenTheEditOrTheChangesAreDropped) {
    struct Case {
        const char* name;
        std::function<void()> drop;
    } const cases[] = {
        {"cancelled edit", [&] { items->Cancel(); }},
        {"dropped changes", [&] { items->Post(), items->CancelUpdates(); }},
        {"closed table", [&] { items->Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query(kReset);
        Reopen();
        items->Edit();
        items->FieldByName("QTY")->SetAsInteger(11);
        c.drop();
        EXPECT_FALSE(session->InTransaction());
        // Another session edits and saves the same row at once.
        auto otherSession = Session();
        auto theirs = DataSet(*otherSession, TableStatement("ITEMS"));
        theirs->Open();
        theirs->Edit();
        theirs->FieldByName("QTY")->SetAsInteger(12);
        otherSession->ApplyUpdates({theirs.get()}, true);
        EXPECT_EQ(Query("SELECT QTY FROM ITEMS WHERE ITEM_ID = 1"), (Rows{{"12"}}));
    }
}

TEST_P(ConcurrentUseTest, AFailureAtAnyRowOfAnApplyLeavesDatabaseAndCacheAsTheyWere) {
    // Written in this order: the deletion, the changed rows 2 to 4, the new row.
    for (int failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        Query(kReset);
        Reopen();
        items->SetCurrentRow(0);
        items->Delete();
        for (int row = 0; row < 3; ++row) SetQty(row, failing == row ? 13 : 100 + row);  // 13 breaks a check
        items->Append();
        items->FieldByName("CODE")->SetAsString(failing == 3 ? "B" : "N");  // "B" is taken
        items->Post();

        const int error = ApplyError();
        EXPECT_NE(error, -1);
        EXPECT_EQ(error == 1, failing == 3) << lastMessage;
        EXPECT_EQ(Table(), kUntouched);
        if (!RowLocks()) {
            EXPECT_FALSE(session->InTransaction()) << "SQLite keeps no write lock after a failed apply";
        }
        ASSERT_EQ(items->RecordCount(), 5);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(items->RowStatus(row), data::RowOp::Modified);
        EXPECT_EQ(items->RowStatus(4), data::RowOp::Inserted);

        // Mended, the same cache goes in whole.
        if (failing < 3) SetQty(failing, 100 + failing);
        else items->SetCurrentRow(4), items->Edit(), items->FieldByName("CODE")->SetAsString("N"), items->Post();
        EXPECT_EQ(ApplyError(), -1) << lastMessage;
        EXPECT_EQ(Query("SELECT CODE, QTY FROM ITEMS ORDER BY CODE"),
                  (Rows{{"B", "100"}, {"C", "101"}, {"D", "102"}, {"E", "50"}, {"N", "<null>"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentUseTest, ::testing::Values("SQLite", "PostgreSQL", "Oracle"),
                         [](const auto& info) { return info.param; });

// SQLite has one lock for the whole file: another program's write transaction is no edit conflict
// for a reader, who waits a little, and an edit conflict only while that program writes.
class SqliteBusyTest : public ConcurrentUseTest {
protected:
    // Another program that holds the write lock (`exclusive`: also keeps readers out) until
    // `release` ends.
    struct Writer {
        sqlite3* db = nullptr;
        Writer(const std::string& path, bool exclusive) {
            sqlite3_open(path.c_str(), &db);
            sqlite3_exec(db, exclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "UPDATE ITEMS SET QTY = QTY + 1 WHERE ITEM_ID = 5", nullptr, nullptr, nullptr);
        }
        ~Writer() {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
    };
};

TEST_P(SqliteBusyTest, AReadWaitsForAnotherProgramsCommitInsteadOfReportingAnEdit) {
    std::thread committer;
    {
        auto writer = std::make_unique<Writer>(database_, true);
        committer = std::thread([w = std::move(writer)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            w.reset();
        });
        auto again = DataSet(*session, TableStatement("ITEMS"));
        again->Open();
        again->FetchAll();
        EXPECT_EQ(again->DisplayText(4, 2), "51");
    }
    committer.join();
}

TEST_P(SqliteBusyTest, AnEditWhileAnotherProgramWritesIsError54AtOnceAndSoIsAnApplyThatCannotWaitLongEnough) {
    SetQty(0, 11);
    {
        Writer writer(database_, false);
        items->SetCurrentRow(1);
        const auto start = std::chrono::steady_clock::now();
        try {
            items->Edit();
            FAIL() << "edited while another program writes";
        } catch (const EOracleError& e) {
            EXPECT_EQ(e.ErrorCode(), 54);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(ApplyError(), 54) << lastMessage;  // after waiting for the writer
    }
    EXPECT_TRUE(items->UpdatesPending());
    EXPECT_EQ(ApplyError(), -1) << lastMessage;
    EXPECT_EQ(Query("SELECT QTY FROM ITEMS WHERE ITEM_ID IN (1, 5) ORDER BY 1"), (Rows{{"11"}, {"51"}}));
}

TEST_P(SqliteBusyTest, AnOpenTableKeepsNoOtherProgramFromWritingAndShowsEachRowOnce) {
    std::string script = "BEGIN;";
    for (int i = 10; i < 2010; ++i)
        script += "INSERT INTO ITEMS (ITEM_ID, CODE) VALUES (" + std::to_string(i) + ", 'K" + std::to_string(i) + "');";
    Query(script + "COMMIT;");
    Reopen();
    ASSERT_TRUE(items->CanFetchMore());
    // Another program writes and commits at once, without waiting for this one.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.c_str(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, "UPDATE ITEMS SET QTY = 7 WHERE ITEM_ID = 2000; "
                                    "INSERT INTO ITEMS (ITEM_ID, CODE) VALUES (5000, 'LATE')",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(rc, SQLITE_OK);
    // This session's own new row goes in while rows are still to come; it shows once.
    items->Append();
    items->FieldByName("CODE")->SetAsString("MINE");
    session->ApplyUpdates({items.get()}, true);
    items->FetchAll();
    std::map<std::string, int> seen;
    for (int row = 0; row < items->RecordCount(); ++row) ++seen[items->DisplayText(row, 1)];
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(items->RecordCount())) << "a row shown twice";
    EXPECT_EQ(seen.count("MINE"), 1u);
    EXPECT_EQ(seen.count("LATE"), 0u) << "rows added after the open stay out";
    EXPECT_EQ(items->RecordCount(), 2006);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqliteBusyTest, ::testing::Values("SQLite"),
                         [](const auto& info) { return info.param; });
