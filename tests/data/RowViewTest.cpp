// Sorting, filtering, finding and counting in the database, on every backend: the order a view
// gives (also past the first page, which is read with a limit and then continued after its last
// row), conditions typed as a user types them (hostile ones among them), and changes not yet
// applied surviving every new view, judged by reading the database back through its own side door.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <latch>
#include <optional>
#include <thread>

#include "data/DataFixture.h"
#include "platform/data/FilterText.h"
#include "platform/data/drivers/RowCounter.h"
#include "platform/data/drivers/StoppableCall.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

using namespace testdata;

namespace {

constexpr int kRows = 300;  // more than one first page

struct Row {
    int id;
    std::string name;
    std::optional<double> amount;
    int day;
    std::optional<int> bodySize;
};

Row MakeRow(int i) {
    static const char* const kSpecial[] = {"O'Brien", "100% sure", "a_b", "ガイドブック", "ABC def",
                                           "'); drop table DOCS; --", "ＡＢＣ全角"};
    Row r{i, {}, {}, i % 28 + 1, {}};
    char name[16];
    std::snprintf(name, sizeof name, "name %03d", (i * 7) % 50);
    r.name = i >= 5 && i < 12 ? kSpecial[i - 5] : name;
    if (i % 13 != 0) r.amount = (i * 37) % 101 + 0.5;
    if (i % 4 != 0) r.bodySize = i % 5;
    return r;
}

class RowViewTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        const bool pg = GetParam() == "PostgreSQL";
        std::string schema =
            "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT NUMERIC(12,2), "
            "CREATED DATE, BODY BLOB);";
        for (int i = 1; i <= kRows; ++i) {
            const Row r = MakeRow(i);
            rows_.push_back(r);
            std::string name;
            for (char c : r.name) name += c == '\'' ? std::string("''") : std::string(1, c);
            std::string body = "NULL";
            if (r.bodySize) {
                const std::string hex(static_cast<std::size_t>(*r.bodySize) * 2, 'A');
                body = pg ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'";
            }
            char created[32];
            std::snprintf(created, sizeof created, "'2024-01-%02d 00:00:00'", r.day);
            schema += "INSERT INTO DOCS VALUES (" + std::to_string(i) + ", '" + name + "', " +
                      (r.amount ? std::to_string(*r.amount) : std::string("NULL")) + ", " + created + ", " + body + ");";
        }
        session_ = Connect(schema);
        ds_ = DataSet(*session_, TableStatement("DOCS"));
        ds_->Open();
    }

    int Field(const char* name) const { return ds_->FieldByName(name)->Index(); }

    // The IDs of every row the data set shows, read to the end.
    std::vector<int> ShownIds() {
        ds_->FetchAll();
        std::vector<int> ids;
        for (int r = 0; r < ds_->RecordCount(); ++r) ids.push_back(std::stoi(ds_->DisplayText(r, Field("ID"))));
        return ids;
    }

    // `text` as typed (UTF-8), handed over as the grid hands it: in the ANSI code page.
    data::ColumnFilter Filter(const char* field, const std::string& text) {
        return data::ParseFilter(*ds_->FieldByName(field), win32::Utf8ToAnsi(text));
    }

    std::vector<Row> rows_;
    std::unique_ptr<TOracleSession> session_;
    std::unique_ptr<TOracleDataSet> ds_;
};

// Where two orders of IDs part, for a message that shows it (long vectors print only their start).
std::string Difference(const std::vector<int>& shown, const std::vector<int>& expected) {
    std::size_t i = 0;
    while (i < shown.size() && i < expected.size() && shown[i] == expected[i]) ++i;
    if (i == shown.size() && i == expected.size()) return {};
    auto at = [&](const std::vector<int>& v) { return i < v.size() ? std::to_string(v[i]) : std::string("end"); };
    return "at " + std::to_string(i) + ": " + at(shown) + " instead of " + at(expected) + " (" +
           std::to_string(shown.size()) + " rows of " + std::to_string(expected.size()) + ")";
}

// NULL sorts as the greatest value both ways; ties follow the row address (here the ID).
template <class Key>
std::vector<int> Expected(const std::vector<Row>& rows, Key key, bool descending) {
    std::vector<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Row& a, const Row& b) {
        const auto ka = key(a), kb = key(b);
        if (!ka || !kb) return descending ? (!ka && kb) : (ka && !kb);
        return descending ? *kb < *ka : *ka < *kb;
    });
    std::vector<int> ids;
    for (const Row& r : sorted) ids.push_back(r.id);
    return ids;
}

TEST_P(RowViewTest, SortsInTheDatabaseWithNullsLastAscendingAndFirstDescendingPastTheFirstPage) {
    auto name = [](const Row& r) { return std::optional<std::string>(r.name); };
    auto amount = [](const Row& r) { return r.amount; };
    auto size = [](const Row& r) { return r.bodySize; };
    struct Case {
        const char* field;
        bool descending;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"NAME", false, Expected(rows_, name, false)},    {"NAME", true, Expected(rows_, name, true)},
        {"AMOUNT", false, Expected(rows_, amount, false)}, {"AMOUNT", true, Expected(rows_, amount, true)},
        {"BODY", false, Expected(rows_, size, false)},     {"BODY", true, Expected(rows_, size, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.descending ? " desc" : " asc"));
        data::RowView view;
        view.order = {{static_cast<std::size_t>(Field(c.field)), c.descending}};
        ds_->SetView(view);
        EXPECT_EQ(Difference(ShownIds(), c.expected), "");
    }

    // Two keys: the amount descending, then the name; then back to the table's order.
    data::RowView two;
    two.order = {{static_cast<std::size_t>(Field("AMOUNT")), true}, {static_cast<std::size_t>(Field("NAME")), false}};
    ds_->SetView(two);
    std::vector<Row> sorted = rows_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
        if (a.amount != b.amount) return !a.amount || (b.amount && *a.amount > *b.amount);
        return a.name < b.name;
    });
    std::vector<int> expected;
    for (const Row& r : sorted) expected.push_back(r.id);
    EXPECT_EQ(Difference(ShownIds(), expected), "");

    ds_->SetView({});
    std::vector<int> all(kRows);
    for (int i = 0; i < kRows; ++i) all[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(Difference(ShownIds(), all), "");
}

TEST_P(RowViewTest, FiltersBindWhatIsTypedAndFoldLetterCaseAndWidth) {
    const bool foldsWidth = GetParam() != "Oracle";  // Oracle folds letter case only
    auto ids = [&](auto pick) {
        std::vector<int> out;
        for (const Row& r : rows_)
            if (pick(r)) out.push_back(r.id);
        return out;
    };
    struct Case {
        const char* field;
        std::string text;
        std::vector<int> expected;
        bool run = true;
    };
    const std::vector<Case> cases = {
        {"NAME", "name 01", ids([](const Row& r) { return r.name.rfind("name 01", 0) == 0; })},
        {"NAME", "'); drop table DOCS; --", {10}},
        {"NAME", "O'Brien", {5}},
        {"NAME", "%", {6}},
        {"NAME", "_", {7}},
        {"NAME", "abc", foldsWidth ? std::vector<int>{9, 11} : std::vector<int>{9}},
        {"NAME", "ｶﾞｲﾄﾞ", {8}, foldsWidth},
        {"NAME", "=ABC def", {9}},
        {"NAME", "\"NULL\"", {}},
        {"AMOUNT", "NULL", ids([](const Row& r) { return !r.amount; })},
        {"AMOUNT", "NOT NULL", ids([](const Row& r) { return r.amount.has_value(); })},
        {"AMOUNT", ">=90", ids([](const Row& r) { return r.amount && *r.amount >= 90; })},
        {"AMOUNT", "＜５", ids([](const Row& r) { return r.amount && *r.amount < 5; })},
        {"CREATED", ">=2024/01/27", ids([](const Row& r) { return r.day >= 27; })},
        {"BODY", ">2B", ids([](const Row& r) { return r.bodySize && *r.bodySize > 2; })},
        {"BODY", "=0", ids([](const Row& r) { return r.bodySize && *r.bodySize == 0; })},
        {"BODY", "NULL", ids([](const Row& r) { return !r.bodySize; })},
    };
    for (const Case& c : cases) {
        if (!c.run) continue;
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        data::RowView view;
        view.filters = {Filter(c.field, c.text)};
        ds_->SetView(view);
        std::vector<int> shown = ShownIds();
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, c.expected);
    }
    // The hostile text ran as a value: the table is all there.
    EXPECT_EQ(Query("SELECT count(*) FROM DOCS"), (Rows{{std::to_string(kRows)}}));

    // Texts that cannot be read say so in Japanese, naming the column, and change nothing.
    struct Bad {
        const char* field;
        const char* text;
        const char* says;
    };
    for (const Bad& b : std::vector<Bad>{{"AMOUNT", ">abc", "AMOUNT"}, {"CREATED", "<2024/13/45", "CREATED"},
                                         {"BODY", "pdf", "BLOB"}, {"BODY", ">10 parsecs", "サイズ"}}) {
        SCOPED_TRACE(b.text);
        try {
            Filter(b.field, b.text);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            EXPECT_NE(e.Message().find(win32::Utf8ToAnsi(b.says)), std::string::npos) << e.Message();
        }
    }
}

TEST_P(RowViewTest, ChangesNotYetAppliedSurviveEveryViewAndAreAppliedExactly) {
    // Row 2 changed, row 3 deleted, a row appended; then filtered so that row 2 is out of sight,
    // sorted, and cleared again.
    ds_->SetRecNo(2);
    ds_->Edit();
    ds_->FieldByName("NAME")->SetAsString("changed");
    ds_->Post();
    ds_->SetRecNo(3);
    ds_->Delete();
    ds_->Append();
    ds_->FieldByName("ID")->SetAsInteger(1000);
    ds_->FieldByName("NAME")->SetAsString("appended");
    ds_->Post();

    data::RowView view;
    view.filters = {Filter("ID", ">=2"), Filter("NAME", "name 0")};
    ds_->SetView(view);
    std::vector<int> shown = ShownIds();
    EXPECT_EQ(ds_->HiddenChanges(), 0) << "row 2 is named so in the database and shows its change";
    view.filters = {Filter("ID", ">=4")};
    ds_->SetView(view);
    shown = ShownIds();
    EXPECT_EQ(ds_->HiddenChanges(), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 2), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 1000), 1) << "appended rows stay in sight";
    EXPECT_TRUE(ds_->UpdatesPending());

    view.filters.clear();
    view.order = {{static_cast<std::size_t>(Field("ID")), true}};
    ds_->SetView(view);
    shown = ShownIds();
    EXPECT_EQ(ds_->HiddenChanges(), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 3), 0);
    const auto at2 = std::find(shown.begin(), shown.end(), 2) - shown.begin();
    ASSERT_LT(at2, static_cast<long>(shown.size()));
    EXPECT_EQ(ds_->DisplayText(static_cast<int>(at2), Field("NAME")), "changed");
    EXPECT_EQ(ds_->RowStatus(static_cast<int>(at2)), data::RowOp::Modified);

    // Hidden again, then applied: exactly the three changes reach the database.
    view.filters = {Filter("ID", ">=100")};
    ds_->SetView(view);
    session_->ApplyUpdates({ds_.get()}, true);
    EXPECT_EQ(Query("SELECT ID, NAME FROM DOCS WHERE ID IN (2, 3, 1000) ORDER BY ID"),
              (Rows{{"2", "changed"}, {"1000", "appended"}}));
    EXPECT_EQ(Query("SELECT count(*) FROM DOCS"), (Rows{{std::to_string(kRows)}}));
    EXPECT_FALSE(ds_->UpdatesPending());
}

TEST_P(RowViewTest, FindsInRowsNotReadYetAndSaysWhenThereIsNone) {
    data::RowView view;
    view.order = {{static_cast<std::size_t>(Field("ID")), false}};
    ds_->SetView(view);
    const std::vector<int> fields{Field("NAME"), Field("AMOUNT")};
    ASSERT_LT(ds_->RecordCount(), 107) << "the later matches are not read yet";
    // "name 049" is the name of rows 7·k ≡ 49 (mod 50): 7, 57, ... — 7 has a name of its own.
    // Rows 7, 57, 107, ... 257 are named "name 049" (7 has a name of its own); from 107 on they
    // are found in the database, and read up to.
    int at = -1;
    for (const char* id : {"57", "107", "157", "207", "257"}) {
        SCOPED_TRACE(id);
        at = ds_->FindRecord(at < 0 ? "NAME 049" : "name 049", fields, at, true);
        ASSERT_GE(at, 0);
        EXPECT_EQ(ds_->DisplayText(at, Field("ID")), id);
    }
    EXPECT_EQ(ds_->FindRecord("name 049", fields, at, true), -1);
    EXPECT_EQ(ds_->DisplayText(ds_->FindRecord("name 049", fields, at, false), Field("ID")), "207");
    EXPECT_EQ(ds_->FindRecord("no such text", fields, -1, true), -1);
}

// A find that reaches far ahead reads the match and what follows it; the rows it passed over stand
// as one gap record that is read when it is wanted (here by a search back over it, or by reading
// all), in their place and order, with every change not yet applied where it belongs.
TEST_P(RowViewTest, AFindFarAheadLeavesTheRowsBetweenUnreadUntilTheyAreWanted) {
    constexpr int kMany = 4000;
    Query("CREATE TABLE MANY (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
    Query("INSERT INTO MANY (ID, NAME) with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
          std::to_string(kMany) + ") select x, 'row ' || (100000 + x) from c");
    struct Case {
        const char* view;
        bool descending;  // sorted by NAME; the table's order otherwise
        bool sorted;
    };
    for (const Case& c : {Case{"table order", false, false}, Case{"NAME descending", true, true}}) {
        SCOPED_TRACE(c.view);
        auto ds = DataSet(*session_, TableStatement("MANY"));
        ds->Open();
        const int id = ds->FieldByName("ID")->Index(), name = ds->FieldByName("NAME")->Index();
        if (c.sorted) {
            data::RowView view;
            view.order = {{static_cast<std::size_t>(name), true}};
            ds->SetView(view);
        }
        auto nth = [&](int k) { return c.descending ? kMany - k : k + 1; };  // the ID of the k-th row shown
        auto nameOf = [](int i) { return "row " + std::to_string(100000 + i); };

        // Changes before the find: one row edited, one deleted, one appended.
        ds->SetCurrentRow(1);
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("edited " + std::to_string(nth(1)));
        ds->Post();
        ds->SetCurrentRow(2);
        ds->Delete();
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(kMany + 1);
        ds->FieldByName("NAME")->SetAsString("appended");
        ds->Post();

        const int far = nth(3500);
        const int at = ds->FindRecord(nameOf(far), {name}, 0, true);
        ASSERT_GE(at, 0);
        EXPECT_EQ(ds->DisplayText(at, id), std::to_string(far));
        // The Oracle double gives no order of addresses for the table's own order: it reads up to
        // the match.
        const bool gap = c.sorted || GetParam() != "Oracle";
        if (gap) {
            EXPECT_LT(ds->RecordCount(), 1500) << "the rows before the match are not read";
            EXPECT_TRUE(ds->IsGap(at - 1));
            EXPECT_TRUE(ds->IsNull(at - 1, id));
            EXPECT_THROW(
                {
                    ds->SetCurrentRow(at - 1);
                    ds->Edit();
                },
                EDatabaseError);
        }

        // The match is edited; the next one is found after it, the one before it back over the gap.
        ds->SetCurrentRow(at);
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("edited " + std::to_string(far));
        ds->Post();
        const int next = ds->FindRecord("ROW 1", {name}, at, true);
        ASSERT_EQ(next, at + 1);
        EXPECT_EQ(ds->DisplayText(next, id), std::to_string(nth(3501)));
        const int before = ds->FindRecord(nameOf(nth(3499)), {name}, ds->CurrentRow(), false);
        ASSERT_GE(before, 0);
        EXPECT_EQ(ds->DisplayText(before, id), std::to_string(nth(3499)));
        EXPECT_EQ(ds->NextGap(0), -1);
        EXPECT_EQ(ds->DisplayText(before + 1, id), std::to_string(far)) << "the gap's rows end before the match";
        EXPECT_EQ(ds->DisplayText(ds->CurrentRow(), id), std::to_string(far)) << "the current record stays";

        // Every row once, in order, the deleted one away and the appended one after the first read.
        ds->FetchAll();
        std::vector<int> shown, expected;
        for (int r = 0; r < ds->RecordCount(); ++r) shown.push_back(std::stoi(ds->DisplayText(r, id)));
        for (int k = 0; k < kMany; ++k) {
            if (k == 100) expected.push_back(kMany + 1);
            if (k != 2) expected.push_back(nth(k));
        }
        EXPECT_EQ(Difference(shown, expected), "");

        session_->ApplyUpdates({ds.get()}, true);
        EXPECT_EQ(Query("SELECT count(*) FROM MANY"), (Rows{{std::to_string(kMany)}}));
        EXPECT_EQ(Query("SELECT ID, NAME FROM MANY WHERE NAME NOT LIKE 'row %' ORDER BY ID"),
                  (Rows{{std::to_string(std::min(nth(1), far)), "edited " + std::to_string(std::min(nth(1), far))},
                        {std::to_string(std::max(nth(1), far)), "edited " + std::to_string(std::max(nth(1), far))},
                        {std::to_string(kMany + 1), "appended"}}));
        // Back as it was for the next case.
        Query("DELETE FROM MANY WHERE ID = " + std::to_string(kMany + 1));
        Query("INSERT INTO MANY (ID, NAME) VALUES (" + std::to_string(nth(2)) + ", '" + nameOf(nth(2)) + "')");
        Query("UPDATE MANY SET NAME = 'row ' || (100000 + ID)");
    }
}

// A handle names its row whatever happens around it: rows read into a gap before it, a row
// deleted before it, a new order, a filter that leaves it out and lets it back, dropped changes.
TEST_P(RowViewTest, AHandleNamesItsRowThroughReadsSortsFiltersAndDroppedChanges) {
    constexpr int kMany = 4000;
    Query("CREATE TABLE MANY (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
    Query("INSERT INTO MANY (ID, NAME) with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
          std::to_string(kMany) + ") select x, 'row ' || (100000 + x) from c");
    auto ds = DataSet(*session_, TableStatement("MANY"));
    ds->Open();
    const int id = ds->FieldByName("ID")->Index(), name = ds->FieldByName("NAME")->Index();
    auto idOf = [&](const data::RowHandle& h) { return h.Record() < 0 ? std::string("-") : ds->DisplayText(h.Record(), id); };

    const data::RowHandle deleted = ds->Handle(1), kept = ds->Handle(50);
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(kMany + 1);
    ds->FieldByName("NAME")->SetAsString("appended");
    ds->Post();
    const data::RowHandle appended = ds->Handle(ds->CurrentRow());
    const int at = ds->FindRecord("row 103500", {name}, 0, true);
    ASSERT_GE(at, 0);
    const data::RowHandle far = ds->Handle(at);
    if (GetParam() != "Oracle") {  // the client double reads up to the match: no gap
        ASSERT_TRUE(ds->IsGap(at - 1));
        const data::RowHandle gap = ds->Handle(at - 1);
        EXPECT_EQ(ds->ReadGap(at - 1, 300), 300);
        EXPECT_EQ(far.Record(), at + 300);
        EXPECT_TRUE(ds->IsGap(gap.Record()));
        ds->FetchAll();
        EXPECT_TRUE(gap.Gone()) << "a gap's record is no row";
    }
    EXPECT_EQ(idOf(far), "3500");

    ds->SetCurrentRow(deleted.Record());
    ds->Delete();
    EXPECT_TRUE(deleted.Gone());
    EXPECT_EQ(idOf(kept), "51");
    EXPECT_EQ(idOf(appended), std::to_string(kMany + 1));

    // A new order: the appended row stands after the first rows read; the others come back as
    // they are read.
    data::RowView view;
    view.order = {{static_cast<std::size_t>(name), true}};
    ds->SetView(view);
    EXPECT_EQ(idOf(appended), std::to_string(kMany + 1));
    EXPECT_EQ(far.Record(), -1);
    EXPECT_FALSE(far.Gone());
    ds->FetchAll();
    EXPECT_EQ(idOf(kept), "51");
    EXPECT_EQ(idOf(far), "3500");
    EXPECT_EQ(idOf(appended), std::to_string(kMany + 1));

    view.filters = {data::ParseFilter(*ds->FieldByName("NAME"), "row 1035")};
    ds->SetView(view);
    ds->FetchAll();
    EXPECT_EQ(kept.Record(), -1);
    EXPECT_FALSE(kept.Gone()) << "left out by the view, not gone";
    EXPECT_EQ(idOf(far), "3500");
    ds->SetView({});
    ds->FetchAll();
    EXPECT_EQ(idOf(kept), "51");

    ds->CancelUpdates();
    EXPECT_TRUE(appended.Gone());
    EXPECT_EQ(idOf(kept), "51");
    EXPECT_EQ(idOf(far), "3500");
    ds->Close();
    EXPECT_TRUE(kept.Gone());
    EXPECT_TRUE(far.Gone());
}

TEST_P(RowViewTest, CountsInTheBackgroundOnAConnectionOfItsOwn) {
    data::RowView view;
    view.filters = {Filter("AMOUNT", "NULL")};
    ds_->SetView(view);
    const auto total = ds_->StartCount(false);
    const auto filtered = ds_->StartCount(true);
    for (int i = 0; i < 500 && !(total->Done() && filtered->Done()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(total->Done() && filtered->Done()) << total->Error() << filtered->Error();
    EXPECT_EQ(total->Count(), kRows);
    EXPECT_EQ(filtered->Count(), kRows / 13);
}

// The user stops a read: a statement that would not end for minutes ends at once, and a view
// stopped before its rows came changes nothing; the connection reads on without a trace of it.
TEST_P(RowViewTest, AStoppedReadEndsAtOnceAndChangesNothing) {
    using namespace std::chrono_literals;
    data::Connection& conn = session_->Connection();
    if (GetParam() != "Oracle") {  // the client double has no statement that runs for long
        const std::string endless =
            GetParam() == "PostgreSQL"
                ? "SELECT pg_sleep(600)"
                : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
        data::StoppableCall call(conn, [&] {
            std::unique_ptr<data::Cursor> cursor = conn.OpenCursor(endless);
            std::string rowId;
            std::vector<data::Value> values;
            cursor->Next(rowId, values);
        });
        EXPECT_FALSE(call.WaitFor(100ms));
        call.Stop();
        ASSERT_TRUE(call.WaitFor(20s));
        EXPECT_THROW(call.Finish(), EAbort);
    }

    auto byName = [](const Row& r) { return std::optional<std::string>(r.name); };
    auto byAmount = [](const Row& r) { return r.amount; };
    data::RowView names;
    names.order = {{static_cast<std::size_t>(Field("NAME")), false}};
    ds_->SetView(names);
    const int held = ds_->RecordCount();
    ASSERT_GT(held, 0);
    const std::string first = ds_->DisplayText(0, Field("ID"));

    data::RowView amounts;
    amounts.order = {{static_cast<std::size_t>(Field("AMOUNT")), true}};
    // Stopped before the work starts: a read of a few rows may otherwise be over before the stop.
    const data::WaitForRead stopped = [](data::Connection& c, const std::function<void()>& work) {
        std::latch go(1);
        data::StoppableCall call(c, [&] {
            go.wait();
            work();
        });
        call.Stop();
        go.count_down();
        call.Finish();
    };
    EXPECT_THROW(ds_->SetView(amounts, stopped), EAbort);
    EXPECT_EQ(ds_->View().order, names.order);
    EXPECT_EQ(ds_->RecordCount(), held);
    EXPECT_EQ(ds_->DisplayText(0, Field("ID")), first);
    EXPECT_EQ(Difference(ShownIds(), Expected(rows_, byName, false)), "");

    const data::WaitForRead elsewhere = [](data::Connection& c, const std::function<void()>& work) {
        data::StoppableCall call(c, work);
        call.Finish();
    };
    ds_->SetView(amounts, elsewhere);
    EXPECT_EQ(Difference(ShownIds(), Expected(rows_, byAmount, true)), "");
}

// A table whose BLOBs hold bytes that read as text: "secret" in ASCII, and bytes whose hex form
// (as PostgreSQL writes bytea out as text) holds "cafe" and "00". Four rows of note come first,
// among the rows read at once, then as many again after fillers, beyond the first read. One note is
// longer than the start of a long text that the cache holds.
class BlobSearchTest : public DataTest {
protected:
    static constexpr int kFillers = 200;
    static constexpr int kFarOffset = 4 + kFillers;  // the far copy of row n is row n + kFarOffset

    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        const bool pg = GetParam() == "PostgreSQL";
        auto bytes = [&](const std::string& hex) { return pg ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'"; };
        // "secret" = 736563726574
        const std::string noted[4][3] = {{"'secret plan'", "NULL", bytes("00")},
                                         {"'b'", "'" + std::string(80, '.') + " a cafe note'", bytes("CAFE")},
                                         {"'room 1007'", "NULL", "NULL"},
                                         {"'d'", "'SECRET memo'", bytes("736563726574")}};
        std::string schema = "CREATE TABLE FILES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), NOTE CLOB, "
                             "BODY BLOB);";
        auto insert = [&](int id, const std::string& name, const std::string& note, const std::string& body) {
            schema +=
                "INSERT INTO FILES VALUES (" + std::to_string(id) + ", " + name + ", " + note + ", " + body + ");";
        };
        for (int k = 0; k < 4; ++k) insert(k + 1, noted[k][0], noted[k][1], noted[k][2]);
        for (int k = 0; k < kFillers; ++k) insert(5 + k, "'filler'", "NULL", bytes("736563726574CAFE00"));
        for (int k = 0; k < 4; ++k) insert(k + 1 + kFarOffset, noted[k][0], noted[k][1], noted[k][2]);
        session_ = Connect(schema);
    }

    std::unique_ptr<TOracleDataSet> Opened() {
        auto ds = DataSet(*session_, TableStatement("FILES"));
        ds->Open();
        return ds;
    }

    std::unique_ptr<TOracleSession> session_;
};

// A BLOB's bytes are never searched, neither among the rows read (near) nor by the database (far),
// nor by a "contains" filter; the same text in a text or long-text column is found each way. A
// BLOB takes part in a view only through its size.
TEST_P(BlobSearchTest, TextOnlyInABlobsBytesIsNeverFoundNearFarOrByAFilter) {
    struct Case {
        std::string text;
        std::vector<int> noted;  // the rows of note (1-4) that hold it in NAME or NOTE
    };
    const std::vector<Case> cases = {
        {"secret", {1, 4}},  // also the ASCII of fillers' bytes
        {"cafe", {2}},       // also bytea's hex form
        {"00", {3}},         // likewise
        {"736563", {}},      // the hex form of "secret"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> expected = c.noted;
        for (int id : c.noted) expected.push_back(id + kFarOffset);

        // The find over every column, from the top to the last match.
        auto ds = Opened();
        ASSERT_LT(ds->RecordCount(), kFarOffset) << "the far rows are not read yet";
        const int id = ds->FieldByName("ID")->Index();
        const std::vector<int> fields{ds->FieldByName("NAME")->Index(), ds->FieldByName("NOTE")->Index(),
                                      ds->FieldByName("BODY")->Index()};
        std::vector<int> found;
        for (int at = -1; (at = ds->FindRecord(c.text, fields, at, true)) >= 0 && found.size() < 20;)
            found.push_back(std::stoi(ds->DisplayText(at, id)));
        EXPECT_EQ(found, expected) << "found";

        // A filter on each column: a BLOB is filtered by "contains" as a program may ask, the
        // text columns as typed.
        std::vector<int> filtered;
        for (const char* column : {"NAME", "NOTE", "BODY"}) {
            TField& field = *ds->FieldByName(column);
            data::RowView view;
            view.filters = {field.DataType() == ftBlob
                                ? data::ColumnFilter{static_cast<std::size_t>(field.Index()), data::FilterOp::Contains,
                                                     c.text}
                                : data::ParseFilter(field, c.text)};
            ds->SetView(view);
            ds->FetchAll();
            for (int r = 0; r < ds->RecordCount(); ++r) filtered.push_back(std::stoi(ds->DisplayText(r, id)));
        }
        std::sort(filtered.begin(), filtered.end());
        EXPECT_EQ(filtered, expected) << "filtered";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BlobSearchTest, ::testing::Values("SQLite", "PostgreSQL", "Oracle"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Backends, RowViewTest, ::testing::Values("SQLite", "PostgreSQL", "Oracle"),
                         [](const auto& info) { return info.param; });

}  // namespace
