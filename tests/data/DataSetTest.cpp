/*
 * Tests the data set and session layer on each backend the fixture can build. For every test a
 * fresh database gets the ITEMS table with three rows plus an empty table, a session logs on to
 * it, and a cached-updates data set reads ITEMS together with its row identifier. Each test drives
 * that data set through opening, editing, posting, applying and fetching. It then checks both the
 * cache and, through the backend's own query connection, what the database really holds. The
 * parameterized suite runs on SQLite, PostgreSQL and Oracle, and the plain tests at the end check
 * how database text picks a driver and how logon text is split.
 */
#include <gtest/gtest.h>

#include "data/DataFixture.h"
#include "platform/data/DataTexts.h"
#include "platform/data/drivers/Driver.h"

using namespace testdata;

namespace {

// The database fills ITEM_ID when an insert leaves it out, so the first new row applied gets 4.
// CODE is unique and five wide: the failing applies rely on a second "B", and the truncation case
// relies on the width. ITEM_ID 3 has a NULL PRICE, and EMPTY_ONE gives the table listing its
// second name.
const char* const kSchema = R"(
CREATE TABLE ITEMS (
  ITEM_ID  INTEGER NOT NULL PRIMARY KEY,
  CODE     VARCHAR(5) NOT NULL UNIQUE,
  PRICE    NUMERIC(10, 2),
  QTY      INTEGER,
  RELEASED DATE,
  CONTENT  BLOB,
  NOTE     CLOB
);
INSERT INTO ITEMS (ITEM_ID, CODE, PRICE, QTY) VALUES (1, 'A', 1.5, 10), (2, 'B', 2.5, 20), (3, 'C', NULL, 30);
CREATE TABLE EMPTY_ONE (NAME VARCHAR(3));
)";


}  // namespace

// Each test gets its own database, a logged-on session and an unopened data set, items, over all
// of ITEMS with its row identifier.
class DataSetTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function, so the skip has to be
        // checked here before the missing backend would be used.
        if (IsSkipped()) return;
        session = Connect(kSchema);
        items = DataSet(*session, TableStatement("ITEMS"));
    }
    // Returns the first cell of the first row of a side-door query; at throws std::out_of_range
    // when the query returns no rows.
    std::string Stored(const std::string& sql) { return Query(sql).at(0).at(0); }

    std::unique_ptr<TOracleSession> session;
    std::unique_ptr<TOracleDataSet> items;
};

TEST_P(DataSetTest, OpeningMakesOneFieldPerColumnInOrderWithoutTheRowIdentifier) {
    struct Expect {
        const char* name;
        const char* cls;
        bool required;
        int size;
    } const expected[] = {
        {"ITEM_ID", "TIntegerField", false, 0},  // filled by the database when left empty
        {"CODE", "TStringField", true, 5},
        // Oracle's NUMBER(10, 2) is an exact decimal; the other tests' NUMERIC stays a double.
        {"PRICE", GetParam() == "Oracle" ? "TBCDField" : "TFloatField", false, 0},
        {"QTY", "TIntegerField", false, 0},
        // The tests' DATE is a date alone only on SQLite; elsewhere it holds a time of day too.
        {"RELEASED", GetParam() == "SQLite" ? "TDateField" : "TDateTimeField", false, 0},
        {"CONTENT", "TBlobField", false, 0},
        // PostgreSQL has no CLOB: the tests' CLOB is a text column there, edited in place.
        {"NOTE", GetParam() == "PostgreSQL" ? "TStringField" : "TMemoField", false, 0},
    };
    // Without data the statement ends in "where 0 = 1", so the field types have to come from the
    // column descriptions alone, not from any values read.
    for (bool withData : {true, false}) {
        SCOPED_TRACE(withData);
        auto ds = DataSet(*session, TableStatement("ITEMS", withData));
        ds->Open();
        ds->FetchAll();
        ASSERT_EQ(ds->FieldCount(), 7);
        for (int i = 0; i < 7; ++i) {
            TField* f = ds->Fields()[i];
            EXPECT_EQ(f->FieldName(), expected[i].name);
            EXPECT_STREQ(f->ClassName(), expected[i].cls);
            EXPECT_EQ(f->Required(), expected[i].required) << f->FieldName();
            EXPECT_EQ(f->Size(), expected[i].size) << f->FieldName();
            // CONTENT is a blob field on every backend; NOTE is one everywhere except PostgreSQL,
            // where it is a string field.
            EXPECT_EQ(f->IsBlob(), i == 5 || (i == 6 && GetParam() != "PostgreSQL"));
        }
        EXPECT_EQ(ds->RecordCount(), withData ? 3 : 0);
    }
}

// With cached updates, writing back needs the row identifier column, and this listing has none.
// Opening must therefore fail with the kNoRowId text and leave the set closed, while the same
// statement opens once caching is off.
TEST_P(DataSetTest, CachedUpdatesRefuseAQueryWithoutRowIdentifierButAPlainQueryOpens) {
    auto list = DataSet(*session, {"select", "  TABLE_NAME", "from", "  USER_TABLES", "order by", "  TABLE_NAME"});
    try {
        list->Open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kNoRowId));
    }
    EXPECT_FALSE(list->Active());
    list->SetCachedUpdates(false);
    list->Open();
    list->FetchAll();
    // These are the two tables kSchema creates, in name order.
    ASSERT_EQ(list->RecordCount(), 2);
    EXPECT_EQ(list->DisplayText(0, 0), "EMPTY_ONE");
    EXPECT_EQ(list->DisplayText(1, 0), "ITEMS");
}

// The steps run in order on one data set, each starting where the last left off. Deleting a row
// that was posted but never applied leaves nothing pending, and so does deleting a record still
// being inserted.
TEST_P(DataSetTest, RecordOperationsMoveThroughTheStatesAndTheCache) {
    items->Open();
    // Each step: operation, then expected state, record count, pending updates.
    struct Step {
        const char* what;
        std::function<void(TOracleDataSet&)> run;
        TDataSetState state;
        int count;
        bool pending;
    } const steps[] = {
        {"append", [](TOracleDataSet& d) { d.Append(); }, dsInsert, 4, false},
        {"cancel insert", [](TOracleDataSet& d) { d.Cancel(); }, dsBrowse, 3, false},
        {"append again", [](TOracleDataSet& d) { d.Append(); d.FieldByName("code")->SetAsString("N"); }, dsInsert, 4, false},
        {"post", [](TOracleDataSet& d) { d.Post(); }, dsBrowse, 4, true},
        {"delete inserted", [](TOracleDataSet& d) { d.SetCurrentRow(3); d.Delete(); }, dsBrowse, 3, false},
        {"edit", [](TOracleDataSet& d) { d.SetCurrentRow(0); d.Edit(); d.Fields()[3]->SetAsString("11"); }, dsEdit, 3, false},
        {"cancel edit", [](TOracleDataSet& d) { d.Cancel(); }, dsBrowse, 3, false},
        {"delete inserted while inserting", [](TOracleDataSet& d) { d.Append(); d.Delete(); }, dsBrowse, 3, false},
        // Leaving a record posts it only when something in it changed; otherwise it is cancelled.
        {"leave an untouched edit", [](TOracleDataSet& d) { d.SetCurrentRow(0); d.Edit(); d.SetCurrentRow(1); }, dsBrowse, 3, false},
        {"leave an untouched new record", [](TOracleDataSet& d) { d.Append(); d.SetCurrentRow(0); }, dsBrowse, 3, false},
        {"leave a changed record", [](TOracleDataSet& d) { d.Edit(); d.Fields()[3]->SetAsString("11"); d.SetCurrentRow(1); }, dsBrowse, 3, true},
        {"delete fetched", [](TOracleDataSet& d) { d.SetCurrentRow(2); d.Delete(); }, dsBrowse, 2, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.run(*items);
        EXPECT_EQ(items->State(), s.state);
        EXPECT_EQ(items->RecordCount(), s.count);
        EXPECT_EQ(items->UpdatesPending(), s.pending);
    }
    // Row 2 (ITEM_ID 3, QTY 30) was the last one. After its delete the current row is row 1, code
    // B, QTY 20.
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 20) << "the current record after deleting the last";
}

// The first BeforePost handler only records the state it sees, which is dsInsert. The required
// check then names CODE and keeps the record in insert state. The second handler fills CODE so the
// post passes, and because it replaced the first handler, calls keeps a single entry.
TEST_P(DataSetTest, PostRunsBeforePostThenDemandsRequiredFieldsNamingThem) {
    items->Open();
    std::vector<std::string> calls;
    items->BeforePost = [&](TDataSet* d) { calls.push_back(std::to_string(d->State())); };
    items->Append();
    try {
        items->Post();
        FAIL() << "posted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kFieldRequired, "CODE"));
    }
    EXPECT_EQ(items->State(), dsInsert);
    items->BeforePost = [](TDataSet* d) { d->FieldByName("CODE")->SetAsString("Z"); };
    items->Post();
    EXPECT_EQ(calls, std::vector<std::string>{std::to_string(dsInsert)});
    EXPECT_TRUE(items->UpdatesPending());
}

TEST_P(DataSetTest, TextAssignmentFollowsEachTypesRulesAndAFailureLeavesTheRecordAsItWas) {
    items->Open();
    items->Edit();
    // null defaults to false. Only QTY's empty text must become NULL; CODE's empty text stays an
    // empty string.
    struct Case {
        const char* field;
        const char* text;
        const char* shown;  // nullptr: a conversion error
        bool null = false;
    } const cases[] = {
        {"CODE", "ABCDEFG", "ABCDE"},
        {"CODE", "", ""},  // empty text, not NULL
        {"QTY", "", "", true},
        {"QTY", " 42 ", "42"},
        {"QTY", "4.2", nullptr},
        {"QTY", "x", nullptr},
        {"PRICE", "3.25", "3.25"},
        {"PRICE", "2012/03/15", nullptr},
        {"RELEASED", "2012/03/15 09:30:05", "2012/03/15 09:30:05"},
        {"RELEASED", "2012-03-15", "2012/03/15"},
        {"RELEASED", "20120315093005", nullptr},
        {"RELEASED", "2012/02/30", nullptr},
    };
    // All cases edit row 0 in turn, so each success changes the value that a later failing case
    // must keep.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
        TField* f = items->FieldByName(c.field);
        const std::string before = f->AsString();
        if (c.shown) {
            f->SetAsString(c.text);
            EXPECT_EQ(f->AsString(), c.shown);
            EXPECT_EQ(f->IsNull(), c.null);
        } else {
            // A rejected text throws EConvertError and leaves both the field's text and the data
            // set's edit state as they were.
            EXPECT_THROW(f->SetAsString(c.text), EConvertError);
            EXPECT_EQ(f->AsString(), before);
            EXPECT_EQ(items->State(), dsEdit);
        }
    }
}

TEST_P(DataSetTest, FieldsAreFoundByNameWithoutRegardToCaseAndAMissingNameIsReported) {
    items->Open();
    EXPECT_EQ(items->FieldByName("item_id"), items->Fields()[0]);
    EXPECT_EQ(items->FindField("nope"), nullptr);
    // The empty name is not found either, and the message still names it.
    for (const std::string name : {"nope", ""}) {
        try {
            items->FieldByName(name);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), data::texts::Format(data::texts::kFieldNotFound, name));
        }
    }
}

// The cache holds one posted edit, one delete and an insert left open. Applying with commit must
// write just those: ITEM_ID 1 gets QTY 11, ITEM_ID 2 goes, and a row with CODE NEW arrives
// carrying its key from the database.
TEST_P(DataSetTest, ApplyWritesExactlyTheCachedChangesAndCommits) {
    items->Open();
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(11);
    items->Post();
    items->SetCurrentRow(1);
    items->Delete();
    items->Append();
    items->FieldByName("CODE")->SetAsString("NEW");
    // Left in insert state: the apply posts it first.
    session->ApplyUpdates({items.get()}, true);

    EXPECT_FALSE(items->UpdatesPending());
    EXPECT_FALSE(session->InTransaction());
    EXPECT_EQ(Query("SELECT ITEM_ID, CODE, PRICE, QTY FROM ITEMS ORDER BY ITEM_ID"),
              (Rows{{"1", "A", "1.5", "11"}, {"3", "C", "<null>", "30"}, {"4", "NEW", "<null>", "<null>"}}));
    // The new row was re-read: the database's key shows.
    EXPECT_EQ(items->FieldByName("ITEM_ID")->AsString(), "4");
}

// The new row's "B" breaks the unique key, so the apply fails. The side door must then see the
// table unchanged, and both cached changes keep their status. The appended row is still current at
// index 3, so mending its CODE to "D" lets the next apply write both changes.
TEST_P(DataSetTest, AFailingApplyUndoesItsWritesKeepsTheCacheAndSucceedsOnceMended) {
    items->Open();
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(99);
    items->Post();
    items->Append();
    items->FieldByName("CODE")->SetAsString("B");  // already taken
    items->Post();
    const Rows before = Query("SELECT * FROM ITEMS ORDER BY ITEM_ID");
    try {
        session->ApplyUpdates({items.get()}, true);
        FAIL() << "applied";
    } catch (const EOracleError& e) {
        // The error code is 1 on every backend, and the message carries that backend's own wording
        // for a unique violation.
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_NE(e.Message().find(backend_->UniqueViolationText()), std::string::npos) << e.Message();
    }
    EXPECT_EQ(Query("SELECT * FROM ITEMS ORDER BY ITEM_ID"), before);
    EXPECT_TRUE(items->UpdatesPending());
    EXPECT_EQ(items->RowStatus(0), data::RowOp::Modified);
    EXPECT_EQ(items->RowStatus(3), data::RowOp::Inserted);

    items->Edit();
    items->FieldByName("CODE")->SetAsString("D");
    items->Post();
    session->ApplyUpdates({items.get()}, true);
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ITEM_ID = 1"), "99");
    EXPECT_EQ(Stored("SELECT count(*) FROM ITEMS WHERE CODE = 'D'"), "1");
}

TEST_P(DataSetTest, ManyNewRowsGoInAllOrNothingAndEachIsReadBackAsItself) {
    // More rows than go to the database at once, in runs with and without a quantity and a
    // content, so that runs of them fill the same columns; the first try fails on a row in the
    // middle.
    constexpr int kNew = 150, kFailing = 100;
    items->Open();
    // With i = 14, 14 / 10 is 1 (odd), so QTY becomes 14, and 14 % 7 is 0, so CONTENT holds 15
    // bytes. With i = 21, QTY stays NULL and CONTENT holds 22 bytes. QTY is left empty in runs of
    // ten: rows 0–9, 20–29 and so on.
    auto fill = [&](int i, const std::string& code) {
        items->FieldByName("CODE")->SetAsString(code);
        if (i / 10 % 2) items->FieldByName("QTY")->SetAsInteger(i);
        if (i % 7 == 0) items->FieldByName("CONTENT")->SetAsString(std::string(static_cast<std::size_t>(i) + 1, 'x'));
    };
    for (int i = 0; i < kNew; ++i) {
        items->Append();
        fill(i, i == kFailing ? "B" : "N" + std::to_string(i));  // "B" is taken
        items->Post();
    }
    const Rows before = Query("SELECT * FROM ITEMS ORDER BY ITEM_ID");
    EXPECT_THROW(session->ApplyUpdates({items.get()}, true), EOracleError);
    EXPECT_EQ(Query("SELECT * FROM ITEMS ORDER BY ITEM_ID"), before);
    // The failed apply keeps all 150 new rows after the three fetched ones, and the last is still
    // marked inserted.
    ASSERT_EQ(items->RecordCount(), 3 + kNew);
    EXPECT_EQ(items->RowStatus(3 + kNew - 1), data::RowOp::Inserted);

    // Cached row 103 is new row 100, the one holding the taken code; renaming it N100 lets the
    // whole batch go in.
    items->SetCurrentRow(3 + kFailing);
    items->Edit();
    items->FieldByName("CODE")->SetAsString("N" + std::to_string(kFailing));
    items->Post();
    session->ApplyUpdates({items.get()}, true);
    EXPECT_EQ(Stored("SELECT count(*) FROM ITEMS"), std::to_string(3 + kNew));
    // Each cached row holds what the database holds under its key, and its address names it.
    const int content = items->FieldByName("CONTENT")->Index();
    // Each row is looked up by the ITEM_ID the apply read back, so rows mixed up with one another
    // show up as a wrong CODE or QTY.
    for (int i = 0; i < kNew; ++i) {
        SCOPED_TRACE(i);
        items->SetCurrentRow(3 + i);
        const std::string id = items->FieldByName("ITEM_ID")->AsString();
        EXPECT_EQ(Query("SELECT CODE, QTY FROM ITEMS WHERE ITEM_ID = " + id),
                  (Rows{{"N" + std::to_string(i), i / 10 % 2 ? std::to_string(i) : "<null>"}}));
        // BlobSize gives the cached content length, which is 0 for rows never given content.
        EXPECT_EQ(items->BlobSize(3 + i, content), i % 7 == 0 ? i + 1 : 0);
    }
    // Cached row 123 is new row 120. A change written after the re-read must land on that very
    // row, which is then found by its QTY of -1.
    items->SetCurrentRow(3 + 120);
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(-1);
    items->Post();
    session->ApplyUpdates({items.get()}, true);
    EXPECT_EQ(Query("SELECT CODE FROM ITEMS WHERE QTY = -1"), (Rows{{"N120"}}));
}

// There are 100 new rows, each with 1000 bytes of content, and a full run reports 100000 last. The
// callback throws once done reaches half, which is at least 50000. The cancelled apply must leave
// the table and the inserted marks as they were, and a second apply then writes all 100 rows, for
// 103 in total.
TEST_P(DataSetTest, AnApplyOfManySmallContentsShowsItsProgressAndACancelHalfwayWritesNothing) {
    items->Open();
    for (int i = 0; i < 100; ++i) {
        items->Append();
        items->FieldByName("CODE")->SetAsString("N" + std::to_string(i));
        items->FieldByName("CONTENT")->SetAsString(std::string(1000, 'x'));
        items->Post();
    }
    const Rows before = Query("SELECT * FROM ITEMS ORDER BY ITEM_ID");
    std::int64_t reported = 0;
    auto cancelHalfway = [&](std::int64_t done, std::int64_t total) {
        reported = done;
        // Throwing from the progress callback cancels the apply, and the exception reaches the
        // caller as EAbort.
        if (done * 2 >= total) throw EAbort("cancelled");
    };
    EXPECT_THROW(session->ApplyUpdates({items.get()}, true, cancelHalfway), EAbort);
    EXPECT_GE(reported, 50000);
    EXPECT_EQ(Query("SELECT * FROM ITEMS ORDER BY ITEM_ID"), before);
    EXPECT_EQ(items->RowStatus(3 + 99), data::RowOp::Inserted);

    std::int64_t last = 0;
    session->ApplyUpdates({items.get()}, true, [&](std::int64_t done, std::int64_t) { last = done; });
    EXPECT_EQ(last, 100000);
    EXPECT_EQ(Stored("SELECT count(*) FROM ITEMS"), "103");
}

// The second session writes QTY on row 0 without committing. With the fixture's immediate locking,
// Edit on the same row must fail with error 54 and stay in browse. After the other session rolls
// back, the edit succeeds.
TEST_P(DataSetTest, EditingARowThatAnotherSessionIsWritingFailsWithError54UntilItsTransactionEnds) {
    items->Open();
    auto other = Session();
    auto theirs = DataSet(*other, TableStatement("ITEMS"));
    theirs->Open();
    theirs->Edit();
    theirs->FieldByName("QTY")->SetAsInteger(12);
    other->ApplyUpdates({theirs.get()}, false);  // written, not committed
    try {
        items->Edit();
        FAIL() << "edited";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 54);
    }
    EXPECT_EQ(items->State(), dsBrowse);
    other->Rollback();
    items->Edit();
    EXPECT_EQ(items->State(), dsEdit);
    // A row lock lasts until the transaction ends; SQLite, with one lock for the whole file, takes
    // none while a person edits and checks the row when the change is written instead.
    EXPECT_EQ(session->InTransaction(), GetParam() != "SQLite");
}

// The side door changes ITEM_ID 1 behind the cache, so the cached 10 remains until Edit. Edit
// re-reads the row, as the fixture's roBeforeEdit asks, and shows 77.
TEST_P(DataSetTest, EditRereadsTheRowFromTheDatabase) {
    items->Open();
    Query("UPDATE ITEMS SET QTY = 77 WHERE ITEM_ID = 1");
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 10);
    items->Edit();
    EXPECT_EQ(items->FieldByName("QTY")->AsInteger(), 77);
}

// The apply without commit leaves a transaction open. LogOff on a session set to roll back on
// disconnect must drop the QTY of 5, while the open data set keeps its rows.
TEST_P(DataSetTest, LogOffRollsBackWhatWasNotCommitted) {
    items->Open();
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(5);
    session->ApplyUpdates({items.get()}, false);
    EXPECT_TRUE(session->InTransaction());
    session->LogOff();
    EXPECT_FALSE(session->Connected());
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ITEM_ID = 1"), "10");
    EXPECT_EQ(items->RecordCount(), 3) << "the open data set keeps its rows";
}

// The script adds 1000 rows, ITEM_IDs 10 to 1009, in one transaction, making 1003 in all. Open
// reads only part of them. An edit, apply and commit in between must not upset the rest of the
// fetch, and the fully fetched set shows row 0's new QTY in column 3.
TEST_P(DataSetTest, RowsComeLazilyAndEditingWhileFetchingSeesNoHalfAppliedState) {
    std::string script = "BEGIN;";
    for (int i = 10; i < 1010; ++i) script += "INSERT INTO ITEMS (ITEM_ID, CODE) VALUES (" + std::to_string(i) + ", 'K" + std::to_string(i) + "');";
    Query(script + "COMMIT;");
    items->Open();
    EXPECT_LT(items->RecordCount(), 1003);
    EXPECT_TRUE(items->CanFetchMore());
    items->Edit();
    items->FieldByName("QTY")->SetAsInteger(1);
    session->ApplyUpdates({items.get()}, true);
    items->FetchAll();
    EXPECT_EQ(items->RecordCount(), 1003);
    EXPECT_EQ(items->DisplayText(0, 3), "1");
}

// ITEM_ID 3 is cached row 2 and row 0 has no CONTENT. The size and the "(BLOB)" placeholder come
// without reading the 3000000 bytes, and AsString on the current row reads them in full.
TEST_P(DataSetTest, BlobContentIsReadOnDemandAndSizeIsKnownWithoutReadingIt) {
    // The last row: it stays last also where an update moves the row to the end.
    Query("UPDATE ITEMS SET CONTENT = randomblob(3000000), NOTE = 'memo text' WHERE ITEM_ID = 3");
    items->Open();
    EXPECT_EQ(items->BlobSize(2, 5), 3000000);
    EXPECT_EQ(items->DisplayText(2, 5), "(BLOB)");
    EXPECT_EQ(items->DisplayText(2, 6), GetParam() == "PostgreSQL" ? "memo text" : "(MEMO)");
    EXPECT_TRUE(items->IsNull(0, 5));
    items->SetCurrentRow(2);
    EXPECT_EQ(items->FieldByName("NOTE")->AsString(), "memo text");
    EXPECT_EQ(items->FieldByName("CONTENT")->AsString().size(), 3000000u);
}

// Index 2 is ITEM_ID 3 with a short NOTE, and index 1 is ITEM_ID 2 with 1000 letters. Both cells
// are DbBlob. On SQLite the short one comes whole with its text as head; the long one carries its
// size but not the whole text.
TEST_P(DataSetTest, AShortLongTextComesWholeWithTheRowAndALongOneByItsSize) {
    if (GetParam() == "PostgreSQL") GTEST_SKIP() << "the tests' CLOB is a plain text column there";
    const std::string longNote(1000, 'n');
    Query("UPDATE ITEMS SET NOTE = 'memo text' WHERE ITEM_ID = 3");
    Query("UPDATE ITEMS SET NOTE = '" + longNote + "' WHERE ITEM_ID = 2");
    items->Open();
    const data::Value shortNote = items->CellValue(2, 6), longOne = items->CellValue(1, 6);
    ASSERT_TRUE(std::holds_alternative<data::DbBlob>(shortNote));
    ASSERT_TRUE(std::holds_alternative<data::DbBlob>(longOne));
    if (GetParam() == "SQLite") {
        EXPECT_TRUE(std::get<data::DbBlob>(shortNote).Whole());
        EXPECT_EQ(std::get<data::DbBlob>(shortNote).head, "memo text");
    }
    EXPECT_FALSE(std::get<data::DbBlob>(longOne).Whole());
    EXPECT_EQ(std::get<data::DbBlob>(longOne).size, 1000);
    // What the row held is what the apply finds again: another column of each row is written.
    for (int row : {1, 2}) {
        items->SetCurrentRow(row);
        items->Edit();
        items->FieldByName("QTY")->SetAsInteger(row * 100);
        items->Post();
    }
    session->ApplyUpdates({items.get()}, true);
    // Index 1 is ITEM_ID 2, so its QTY was set to 1 * 100.
    EXPECT_EQ(Stored("SELECT QTY FROM ITEMS WHERE ITEM_ID = 2"), "100");
    items->SetCurrentRow(1);
    EXPECT_EQ(items->FieldByName("NOTE")->AsString(), longNote);
    items->SetCurrentRow(2);
    EXPECT_EQ(items->FieldByName("NOTE")->AsString(), "memo text");
}

// A find among the rows read searches a long text whole, window by window: a match that spans
// two windows of its reading is found, full-width letters folded as everywhere else.
TEST_P(DataSetTest, AFindAmongTheRowsReadSearchesALongTextAcrossTheWindowsItIsReadIn) {
    if (GetParam() == "PostgreSQL") GTEST_SKIP() << "the tests' CLOB is a plain text column there";
    // The expression yields n copies of the letter n. For example, zeroblob(3) gives three zero
    // bytes, hex turns them into "000000", and the replace gives "nnn".
    auto nTimes = [](int n) { return "replace(hex(zeroblob(" + std::to_string(n) + ")), '00', 'n')"; };
    // The full-width word starts 5 letters before the 1 << 20 mark, so its six letters cross that
    // mark. The whole text is (4 << 20) + 1 letters long.
    Query("UPDATE ITEMS SET NOTE = " + nTimes((1 << 20) - 5) + " || 'ＮＥＥＤＬＥ' || " + nTimes(3 << 20) +
          " WHERE ITEM_ID = 2");
    items->Open();
    ASSERT_FALSE(std::get<data::DbBlob>(items->CellValue(1, 6)).Whole());
    // Lower-case "needle" matches the full-width capitals. "nneedlen" also finds row 1 by taking
    // the neighbouring n's, while "needles" finds no row, since an n follows the word.
    EXPECT_EQ(items->FindRecord("needle", {6}, -1, true), 1);
    EXPECT_EQ(items->FindRecord("nneedlen", {6}, -1, true), 1);
    EXPECT_EQ(items->FindRecord("needles", {6}, -1, true), -1);
}

// The name generator uses each backend's name as the test-name suffix. A backend that MakeBackend
// cannot build still appears and is skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Backends, DataSetTest, ::testing::Values("SQLite", "PostgreSQL", "Oracle"),
                         [](const auto& info) { return info.param; });

TEST(DriverChoice, TheDatabaseTextChoosesTheDriver) {
    struct Case {
        const char* database;
        data::DriverKind kind;
    } const cases[] = {
        {"sqlite:/tmp/x", data::DriverKind::SQLite},   {"/tmp/a.db", data::DriverKind::SQLite},
        {"b.SQLITE", data::DriverKind::SQLite},        {"c.sqlite3", data::DriverKind::SQLite},
        {"postgresql://h/db", data::DriverKind::PostgreSQL}, {"postgres://h/db", data::DriverKind::PostgreSQL},
        {"host:1521/ORCL", data::DriverKind::Oracle},  {"ORCL", data::DriverKind::Oracle},
        {"", data::DriverKind::Oracle},
    };
    for (const Case& c : cases) EXPECT_EQ(data::ChooseDriver(c.database), c.kind) << c.database;
}

// The user name carries password and database, so the driver choice rests on "ORCL". LogOn must
// fail with a message naming the platform's client library file and leave the session
// disconnected.
TEST(DriverChoice, AnOracleDatabaseWithoutClientLibraryFailsNamingIt) {
    TOracleSession session(nullptr);
    session.SetLogonUsername("scott/tiger@ORCL");
    try {
        session.LogOn();
        FAIL();
    } catch (const EOracleError& e) {
#ifdef _WIN32
        EXPECT_NE(e.Message().find("oci.dll"), std::string::npos) << e.Message();
#else
        EXPECT_NE(e.Message().find("libclntsh"), std::string::npos) << e.Message();
#endif
    }
    EXPECT_FALSE(session.Connected());
}

// Logging on to a path in an empty temporary folder must throw, and it must not create the file.
TEST(DriverChoice, AMissingSqliteFileIsReportedAndNotCreated) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/missing.db";
    TOracleSession session(nullptr);
    session.SetLogonDatabase(path);
    EXPECT_THROW(session.LogOn(), EOracleError);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// The text has the form user, then optionally "/" and a password, then optionally "@" and a
// database. In "/data/x.db" the slashes after "@" belong to the database, not to a password.
TEST(LogonText, UserNameEntryMayCarryPasswordAndDatabase) {
    struct Case {
        const char* text;
        const char* user;
        const char* password;  // nullptr: not given
        const char* database;
    } const cases[] = {
        {"scott", "scott", nullptr, nullptr},
        {"scott/tiger", "scott", "tiger", nullptr},
        {"scott@/data/x.db", "scott", nullptr, "/data/x.db"},
        {"scott/tiger@host:1521/ORCL", "scott", "tiger", "host:1521/ORCL"},
    };
    for (const Case& c : cases) {
        const LogonParts p = SplitLogonText(c.text);
        EXPECT_EQ(p.user, c.user);
        EXPECT_EQ(p.password.has_value(), c.password != nullptr);
        EXPECT_EQ(p.password.value_or("-"), c.password ? c.password : "-");
        EXPECT_EQ(p.database.has_value(), c.database != nullptr);
        EXPECT_EQ(p.database.value_or("-"), c.database ? c.database : "-");
    }
}
