// Sorting, filtering and finding in the window as a user does it: header clicks, the filter row
// typed into, the find bar with its keys; changes typed before stay and are saved exactly, read
// back from the database.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "MainWindowFixture.h"
#include "platform/data/DB.h"
#include "platform/vcl/Application.h"

namespace {

class SortFilterFindTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped()) return;
        Sql("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), AMOUNT NUMERIC(12,2));"
            "INSERT INTO ITEMS VALUES (1, 'pear', 3.5);"
            "INSERT INTO ITEMS VALUES (2, 'apple', NULL);"
            "INSERT INTO ITEMS VALUES (3, 'Kiwi', 12);"
            "INSERT INTO ITEMS VALUES (4, 'fig', 7);"
            "INSERT INTO ITEMS VALUES (5, 'lime', 3.5);");
        Logon();
        form_->show();
        QApplication::setActiveWindow(form_.get());
        OpenWithRows(QStringLiteral("ITEMS"));
        View()->setFocus();
        QApplication::processEvents();
    }

    TcxGridDBTableView* View() const { return form_->gtvUpdTable; }
    int Column(const char* field) { return ColumnOf(field)->Index(); }
    QString Shown(int row, const char* field) { return View()->model()->index(row, Column(field)).data().toString(); }
    // The IDs of the rows shown, top down.
    QStringList Ids() {
        QStringList ids;
        for (int r = 0; r < View()->model()->rowCount(); ++r) ids << Shown(r, "ID");
        return ids;
    }
    QString Header(const char* field) {
        return View()->model()->headerData(Column(field), Qt::Horizontal).toString();
    }
    QWidget* Focused() const {
        QWidget* w = QApplication::focusWidget();
        return w != nullptr ? w : View();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focused(), key, modifiers);
        QApplication::processEvents();
    }
    void ClickHeader(const char* field, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView* header = View()->horizontalHeader();
        const int c = Column(field);
        const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2,
                        header->fontMetrics().height() / 2 + 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers, at);
        QApplication::processEvents();
    }
    void ClickCell(int row, const char* field) {
        const QModelIndex cell = View()->model()->index(row, Column(field));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(cell).center());
        QApplication::processEvents();
    }
    // Types into a cell's editor and commits it with Enter.
    void TypeInto(int row, const char* field, const QString& text) {
        const QModelIndex cell = View()->model()->index(row, Column(field));
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(cell).center());
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(cell).center());
        QApplication::processEvents();
        ASSERT_TRUE(View()->Editing()) << field;
        QTest::keyClicks(Focused(), text);
        Key(Qt::Key_Return);
    }
    // Types a filter into the column's box of the filter row and presses Enter.
    void Filter(const char* field, const QString& text) {
        QLineEdit* edit = View()->Header().FilterEdit(Column(field));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
        // Keys for ASCII; what an input method commits for the rest.
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(edit, text);
        } else {
            edit->insert(text);
            emit edit->textEdited(edit->text());
        }
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }
    int CurrentId() { return Shown(View()->currentIndex().row(), "ID").toInt(); }
    // Ctrl+F, the text, Enter, Esc: the match is the current row.
    void Find(const QString& text) {
        Key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(Focused(), text);
        Key(Qt::Key_Return);
        Key(Qt::Key_Escape);
    }
    // Scrolls the gap before the current row into view, which queues a step of reading it for
    // the next turn of the event loop: whatever the test does next runs into it there.
    void ShowGapAboveCurrentRow() {
        const int gap = View()->currentIndex().row() - 1;
        ASSERT_TRUE(View()->Model().DataSet()->IsGap(gap));
        View()->scrollTo(View()->model()->index(gap, 0), QAbstractItemView::PositionAtTop);
    }

    // Opens the table anew after rows were added behind the window's back.
    void Reopen() {
        form_->ckbIncData->SetChecked(false);
        form_->ckbIncData->SetChecked(true);
        View()->setFocus();
        QApplication::processEvents();
    }
};

TEST_P(SortFilterFindTest, HeaderClicksSortInTheDatabaseAndChangesTypedBeforeAreSavedExactly) {
    // A changed name, a deleted row and an appended row wait for the save.
    TypeInto(1, "NAME", QStringLiteral("zucchini"));  // ID 2
    ClickCell(3, "ID");                                // ID 4
    answers_.push_back(Press(QMessageBox::Yes));
    Key(Qt::Key_Delete);
    Key(Qt::Key_Insert);
    QTest::keyClicks(Focused(), "9");
    Key(Qt::Key_Tab);
    QTest::keyClicks(Focused(), "banana");
    Key(Qt::Key_Return);
    // A text still in its cell editor when the header is clicked belongs to the row too.
    const QModelIndex pear = View()->model()->index(0, Column("AMOUNT"));
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(pear).center());
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(pear).center());
    ASSERT_TRUE(View()->Editing());
    QTest::keyClicks(Focused(), "4.5");

    ClickHeader("NAME");
    // The database sorts by what it holds (ID 2 is still "apple" there), byte order: 'K' < 'a'.
    EXPECT_EQ(Ids(), (QStringList{"3", "2", "5", "1", "9"}));
    EXPECT_TRUE(Header("NAME").endsWith(QStringLiteral("▲"))) << Header("NAME").toStdString();
    ClickHeader("NAME");
    EXPECT_EQ(Ids(), (QStringList{"1", "5", "2", "3", "9"}));
    EXPECT_TRUE(Header("NAME").endsWith(QStringLiteral("▼")));
    // Shift+click adds a second key: the amount descending with NULL first, then the name.
    ClickHeader("AMOUNT");
    ClickHeader("AMOUNT");
    EXPECT_EQ(Ids(), (QStringList{"2", "3", "1", "5", "9"}));
    ClickHeader("NAME", Qt::ShiftModifier);
    EXPECT_EQ(Ids(), (QStringList{"2", "3", "5", "1", "9"}));
    EXPECT_TRUE(Header("NAME").endsWith(QStringLiteral("▲2")));
    // A third click on a sole key gives the table's order back.
    ClickHeader("ID");
    ClickHeader("ID");
    ClickHeader("ID");
    EXPECT_EQ(Ids(), (QStringList{"1", "2", "3", "5", "9"}));
    EXPECT_EQ(Shown(1, "NAME"), QStringLiteral("zucchini"));
    // Rows waiting to be saved are marked in their numbers.
    EXPECT_EQ(View()->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("2＊"));
    EXPECT_EQ(View()->model()->headerData(4, Qt::Vertical).toString(), QStringLiteral("5＋"));

    Click(form_->btnSaveToDB);
    EXPECT_EQ(Value("SELECT NAME FROM ITEMS WHERE ID = 2"), "zucchini");
    EXPECT_EQ(Value("SELECT count(*) FROM ITEMS WHERE ID = 4"), "0");
    EXPECT_EQ(Value("SELECT NAME FROM ITEMS WHERE ID = 9"), "banana");
    EXPECT_EQ(Value("SELECT count(*) FROM ITEMS"), "5");
    EXPECT_EQ(Value("SELECT NAME FROM ITEMS WHERE ID = 1"), "pear");
    EXPECT_EQ(Value("SELECT AMOUNT FROM ITEMS WHERE ID = 1"), "4.5");
}

TEST_P(SortFilterFindTest, TheFilterRowBindsWhatIsTypedSaysWhatItCannotReadAndCountsTheRows) {
    EXPECT_EQ(Counted(), QStringLiteral("5 件"));
    Key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(View()->FilterRowVisible());

    Filter("NAME", QStringLiteral("I"));  // contains, letter case folded
    EXPECT_EQ(Ids(), (QStringList{"3", "4", "5"}));
    EXPECT_TRUE(Header("NAME").startsWith(QStringLiteral("(絞込)")));
    EXPECT_EQ(Counted(), QStringLiteral("3 件 / 5 件"));

    Filter("AMOUNT", QStringLiteral(">=abc"));
    const QString why = View()->Header().FilterEdit(Column("AMOUNT"))->toolTip();
    EXPECT_TRUE(why.contains(QStringLiteral("AMOUNT")) && why.contains(QStringLiteral("読めません"))) << why.toStdString();
    EXPECT_EQ(View()->CountLine().Text(), why);
    EXPECT_EQ(Ids(), (QStringList{"3", "4", "5"})) << "the rows stay as they were";

    Filter("AMOUNT", QStringLiteral("＞＝７"));  // full-width, as an IME types it
    EXPECT_EQ(Ids(), (QStringList{"3", "4"}));
    Filter("AMOUNT", QStringLiteral("NULL"));
    Filter("NAME", QString());
    EXPECT_EQ(Ids(), (QStringList{"2"}));

    Filter("AMOUNT", QString());
    Filter("NAME", QStringLiteral("'); drop table ITEMS; --"));
    EXPECT_TRUE(Ids().isEmpty());
    EXPECT_EQ(Value("SELECT count(*) FROM ITEMS"), "5");

    View()->CountLine().findChild<QPushButton*>(QStringLiteral("ClearFiltersButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(Ids().size(), 5);
    EXPECT_TRUE(View()->Header().FilterText(Column("NAME")).isEmpty());
    EXPECT_EQ(Counted(), QStringLiteral("5 件"));
    Key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(View()->FilterRowVisible());
}

TEST_P(SortFilterFindTest, TheFindBarMovesToTheNextAndPreviousMatchAndSaysWhenThereIsNone) {
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(View()->FindBar().isVisible());
    ASSERT_EQ(Focused(), View()->FindBar().Edit());
    // From the current record (the first) down: IDs 1 and 5 show 3.5.
    QTest::keyClicks(Focused(), QStringLiteral("3.5"));
    Key(Qt::Key_Return);
    EXPECT_EQ(CurrentId(), 5);
    Key(Qt::Key_Return);
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_TRUE(View()->FindBar().NotFoundShown());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(View()->FindBar().isVisible());
    EXPECT_EQ(Focused(), View());
    // F3 and Shift+F3 on the grid go on with the same text.
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(CurrentId(), 1);
    Key(Qt::Key_F3);
    EXPECT_EQ(CurrentId(), 5);
    EXPECT_FALSE(View()->FindBar().NotFoundShown());
}

// A match far down shows at once, at the top, with the rows after it; the rows it passed over are
// read when the user goes up to them, and then stand above it in their order.
TEST_P(SortFilterFindTest, AFarMatchShowsAtOnceAndTheRowsAboveItAreReadWhenTheUserGoesUp) {
    Sql("INSERT INTO ITEMS with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000) "
        "select x + 10, 'item ' || x, x % 97 from c");
    // The Oracle double reads up to the match instead (its table order is not its addresses').
    const bool gap = GetParam() != "Oracle";
    // Up from the match with the key (onto the gap), or three rows with the mouse wheel.
    for (const bool wheel : {false, true}) {
        SCOPED_TRACE(wheel ? "wheel" : "key");
        Reopen();
        TDataSet* ds = View()->Model().DataSet();
        Key(Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(Focused(), QStringLiteral("ITEM 19000"));
        Key(Qt::Key_Return);
        ASSERT_EQ(CurrentId(), 19010);
        const int match = View()->currentIndex().row();
        if (gap) {
            EXPECT_EQ(View()->rowAt(0), match) << "the match is the top row";
            EXPECT_LT(View()->model()->rowCount(), 2000);
            EXPECT_EQ(View()->model()->headerData(match - 1, Qt::Vertical).toString(), QStringLiteral("…"));
            EXPECT_EQ(View()->model()->index(match - 1, 0).data().toString(), DataSetModel::GapText());
            EXPECT_TRUE(View()->model()->headerData(match, Qt::Vertical).toString().isEmpty()) << "no number yet";
        }
        EXPECT_EQ(Shown(match + 1, "ID"), QStringLiteral("19011"));

        Key(Qt::Key_Escape);
        const int shownAbove = wheel ? 3 : 1;  // rows shown above the match once it is read
        if (wheel) {
            const QPoint at = View()->viewport()->rect().center();
            QWheelEvent up(at, View()->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            QApplication::sendEvent(View()->viewport(), &up);
        } else {
            Key(Qt::Key_Up);
        }
        QElapsedTimer waited;
        waited.start();
        while (ds->NextGap(0) >= 0 && waited.elapsed() < 20000) QTest::qWait(10);
        ASSERT_EQ(ds->NextGap(0), -1);
        EXPECT_EQ(CurrentId(), wheel ? 19010 : 19009) << "the key moves to the row above the match";
        int matchNow = 0;
        while (matchNow < View()->model()->rowCount() && Shown(matchNow, "ID") != QStringLiteral("19010")) ++matchNow;
        EXPECT_EQ(Shown(matchNow - 1, "ID"), QStringLiteral("19009"));
        if (gap) {
            EXPECT_EQ(View()->rowAt(0), matchNow - shownAbove) << "the rows under the gap stayed where they were";
        }
        EXPECT_EQ(View()->model()->headerData(matchNow, Qt::Vertical).toString(), QString::number(matchNow + 1));
        QStringList ids;
        for (int id = 1; id <= 19010; ++id)
            if (id <= 5 || id > 10) ids << QString::number(id);
        EXPECT_EQ(Ids().mid(0, static_cast<int>(ids.size())), ids);
    }
}

// A sort of a large table is stopped with Esc while it runs: the rows and their order stay as they
// were, the count line says nothing more of it, and the next click sorts.
TEST_P(SortFilterFindTest, EscStopsASortStillRunningAndTheRowsStayAsTheyWere) {
    Sql("INSERT INTO ITEMS with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
        "select x + 10, 'item ' || x, x % 97 from c");
    Reopen();
    View()->SetQuietWait(std::chrono::milliseconds(0));
    const QStringList before = Ids().mid(0, 20);
    const QString counted = Counted();
    // The key waits when the click starts the sort, as when the user presses it at once.
    QCoreApplication::postEvent(View(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    ClickHeader("NAME");
    EXPECT_FALSE(Header("NAME").endsWith(QStringLiteral("▲"))) << Header("NAME").toStdString();
    EXPECT_EQ(Ids().mid(0, 20), before);
    EXPECT_EQ(Counted(), counted);

    ClickHeader("NAME");
    EXPECT_TRUE(Header("NAME").endsWith(QStringLiteral("▲")));
    EXPECT_EQ(Shown(0, "NAME"), QStringLiteral("Kiwi"));  // capitals first, as the databases compare
}

// The grid reads a gap from the event loop that the progress of a large save turns: the read
// waits until the save is over, and every change is written, the one waiting unseen in the gap
// too (a read in the middle of the save moved it behind the save's loop, where nothing wrote it).
TEST_P(SortFilterFindTest, AGapShownDuringASaveIsReadAfterItAndEveryChangeIsWritten) {
    Sql("CREATE TABLE BIGDOCS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), BODY BLOB);"
        "INSERT INTO BIGDOCS (ID, NAME) with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000)"
        " select x, 'doc ' || x from c");
    OpenWithRows(QStringLiteral("BIGDOCS"));
    View()->setFocus();
    TDataSet* ds = View()->Model().DataSet();
    Find(QStringLiteral("doc 2600"));
    ASSERT_EQ(CurrentId(), 2600);
    TypeInto(View()->currentIndex().row(), "NAME", QStringLiteral("edited"));
    // Sorted, the changed row waits unseen until it is read again; a far find leaves it in a gap.
    ClickHeader("ID");
    Find(QStringLiteral("doc 2900"));
    ASSERT_EQ(CurrentId(), 2900);
    // A new row with a file large enough for the save's progress.
    const QString file = Path("large.bin");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5 << 20, 'L'));
    }
    Click(form_->btnAppend);
    ds->FieldByName("ID")->SetAsInteger(5000);
    Focus("BODY");
    answers_.push_back(ChooseFile(file));
    GuardedCall([&] { ColumnOf("BODY")->BlobProperties()->OnButtonClick(ColumnOf("BODY"), 0); });
    ds->Post();
    int match = 0;  // under the gap
    while (match < ds->RecordCount() && Shown(match, "ID") != QStringLiteral("2900")) ++match;
    View()->setCurrentIndex(View()->model()->index(match, 0));
    ShowGapAboveCurrentRow();
    Click(form_->btnSaveToDB);
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("DBに保存しました。")});
    EXPECT_EQ(Value("SELECT NAME FROM BIGDOCS WHERE ID = 2600"), "edited");
    EXPECT_EQ(Value("SELECT length(BODY) FROM BIGDOCS WHERE ID = 5000"), std::to_string(5 << 20));
    EXPECT_EQ(Value("SELECT count(*) FROM BIGDOCS"), "3001");
}

// A sort runs on a thread of its own while the window waits for it; the gap that the grid was
// about to read waits too, so the connection is never used by two threads at once (debug builds
// check it), and the sorted rows show.
TEST_P(SortFilterFindTest, AGapShownWhenASortStartsWaitsForTheSort) {
    Sql("INSERT INTO ITEMS with recursive c(x) as (select 1 union all select x + 1 from c where x < 20000) "
        "select x + 10, 'item ' || x, x % 97 from c");
    Reopen();
    View()->SetQuietWait(std::chrono::milliseconds(0));
    Find(QStringLiteral("ITEM 19000"));
    ASSERT_EQ(CurrentId(), 19010);
    if (GetParam() != "Oracle") ShowGapAboveCurrentRow();
    ClickHeader("NAME");
    EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
    EXPECT_TRUE(Header("NAME").endsWith(QStringLiteral("▲"))) << Header("NAME").toStdString();
    EXPECT_EQ(Shown(0, "NAME"), QStringLiteral("Kiwi"));
    EXPECT_EQ(Shown(1, "NAME"), QStringLiteral("apple"));
}

QUILLAN_ON_EVERY_DATABASE(SortFilterFindTest);

}  // namespace
