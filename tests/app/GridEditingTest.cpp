// Editing in the window's grid as a user does it: mouse and keys on the real grid, results read
// back from the database.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "MainWindowFixture.h"
#include "platform/data/DB.h"
#include "platform/grid/DataSetModel.h"
#include "platform/vcl/Application.h"
#include "platform/win32/UserName.h"

namespace {

class GridEditingTest : public MainWindowTest {
protected:
    // Each case below starts from these two EDITS rows: ID 1 with a name and a date, and ID 2 with
    // only a name. BAD_STAMP exists only for the file-loading case. The tables are made before
    // logging on and opening, so the grid's first load already holds both rows.
    void SetUp() override {
        MainWindowTest::SetUp();
        if (IsSkipped()) return;
        // Lower-case type names reach both databases as written.
        Sql("CREATE TABLE EDITS (ID INTEGER NOT NULL, NAME VARCHAR(20), TXT text, AMOUNT numeric,"
            " D date, DT timestamp, T time, LUUS VARCHAR(30));"
            "INSERT INTO EDITS (ID, NAME, D) VALUES (1, 'one', '2012-03-15');"
            "INSERT INTO EDITS (ID, NAME) VALUES (2, 'two');"
            "CREATE TABLE BAD_STAMP (ID INTEGER NOT NULL, DATA BLOB, LUDL INTEGER);");
        Logon();
        form_->show();
        // Making the form the active window lets QTest's key clicks reach the focused widget in
        // this window.
        QApplication::setActiveWindow(form_.get());
        OpenWithRows(QStringLiteral("EDITS"));
        Settle();
    }

    // Reloads the table from the database, dropping what the cache holds; `meanwhile` runs
    // while the window holds nothing of the table.
    void Reopen(const std::function<void()>& meanwhile = {}) {
        // With unposted or unsaved edits, clearing the checkbox raises a question; a Yes answer is
        // queued for it first so the reload goes ahead without waiting on it. With nothing
        // pending, no answer is queued.
        if (Data()->UpdatesPending() || Data()->Modified())
            answers_.push_back(Press(QMessageBox::Yes));
        // Clearing and setting ckbIncData again makes the window load the table afresh from the
        // database.
        form_->ckbIncData->SetChecked(false);
        if (meanwhile) meanwhile();
        form_->ckbIncData->SetChecked(true);
        shown_.clear();
        Settle();
    }
    // The grid row of the record with that ID (PostgreSQL returns updated rows later).
    int Row(int id) {
        // A linear scan that compares the ID column's shown text. On a miss it records a failure
        // and returns row 0, so the caller goes on with a valid index.
        for (int r = 0; r < View()->model()->rowCount(); ++r)
            if (Shown(r, "ID") == QString::number(id)) return r;
        ADD_FAILURE() << "no row " << id;
        return 0;
    }
    void Settle() {
        // Focus goes back to the grid before events are processed, so the next Key() goes to the
        // grid and pending updates are drawn.
        form_->gtvUpdTable->setFocus();
        QApplication::processEvents();
    }

    TcxGridDBTableView* View() const { return form_->gtvUpdTable; }
    TDataSet* Data() const { return form_->odsUpdTable; }
    // Maps a field name to the view's column index through ColumnOf, so the cases can name cells
    // by field.
    QModelIndex Cell(int row, const char* field) {
        return View()->model()->index(row, ColumnOf(field)->Index());
    }
    QString Shown(int row, const char* field) { return Cell(row, field).data().toString(); }
    QWidget* Focused() const {
        // The grid is used when nothing has focus, so a key click always has a target.
        QWidget* w = QApplication::focusWidget();
        return w != nullptr ? w : View();
    }

    // The user's hands.
    void ClickCell(int row, const char* field) {
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {},
                          View()->visualRect(Cell(row, field)).center());
        QApplication::processEvents();
    }
    // As a mouse does it: the first click, then the double-click event.
    void DoubleClickCell(int row, const char* field) {
        // Both events go to the centre of the cell's visual rect. The cell must be on screen for
        // the click to land on it.
        const QPoint at = View()->visualRect(Cell(row, field)).center();
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focused(), key, modifiers);
        QApplication::processEvents();
    }
    // Opens the cell's editor, replaces its text with `text` (all of it is selected when the
    // editor opens) and commits it with Enter.
    void TypeInto(int row, const char* field, const QString& text) {
        DoubleClickCell(row, field);
        // An ASSERT in a void helper only leaves this helper, so the cases below still carry on
        // and fail their own checks.
        ASSERT_TRUE(View()->Editing()) << field;
        // All text is selected when the editor opens, so Backspace clears it. keyClicks with an
        // empty string sends nothing; without the Backspace, "" would keep the old text.
        if (text.isEmpty()) QTest::keyClick(Focused(), Qt::Key_Backspace);
        QTest::keyClicks(Focused(), text);
        Key(Qt::Key_Return);
    }
    QLineEdit* OpenEditor() const {
        // Null when no editor is open or the focused widget is not a QLineEdit.
        return View()->Editing() ? qobject_cast<QLineEdit*>(Focused()) : nullptr;
    }

    std::string Stored(const char* column, int id) {
        // For example, Stored("NAME", 2) runs "SELECT NAME FROM EDITS WHERE ID = 2". The checks in
        // this file read a NULL back as "<null>".
        return Value(std::string("SELECT ") + column +
                     " FROM EDITS WHERE ID = " + std::to_string(id));
    }
    void Save() { Click(form_->btnSaveToDB); }
};

TEST_P(GridEditingTest, LeavingARowPostsItOnlyWhenSomethingWasChanged) {
    // Sets the user name that posted rows are stamped with in LUUS, as the checks after the loop
    // show.
    win32::ScopedUserName user(std::string("taro"));
    struct Case {
        const char* what;
        std::function<void()> steps;
        // The RecordCount expected once the row is left: an untouched new row is dropped, and a
        // new row with a typed cell stays.
        int records;
        bool pending;
    } const cases[] = {
        {"an editor closed on the same text", [this] { TypeInto(Row(1), "NAME", "one"); }, 2,
         false},
        {"an editor opened and left with a click", [this] { DoubleClickCell(Row(1), "NAME"); }, 2,
         false},
        {"a changed cell", [this] { TypeInto(Row(1), "NAME", "uno"); }, 2, true},
        {"a new row left untouched", [this] { Key(Qt::Key_Insert); }, 2, false},
        {"a new row from the append button", [this] { Click(form_->btnAppend); }, 2, false},
        {"a new row with a typed cell",
         [this] {
             Key(Qt::Key_Insert);
             TypeInto(2, "ID", "3");
         },
         3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with a Reopen, which discards the previous case's unsaved changes. Only
        // the last case's row (ID 3) is still pending at the Save after the loop.
        Reopen();
        c.steps();
        // The row the steps ended on. Clicking row 1 and then row 0 leaves it whichever row it
        // was, including row 0 or row 1.
        const int left = Data()->CurrentRow();
        ClickCell(1, "NAME");
        ClickCell(0, "NAME");  // leave whichever row the steps were on
        EXPECT_EQ(Data()->State(), dsBrowse);
        EXPECT_EQ(Data()->RecordCount(), c.records);
        EXPECT_EQ(Data()->UpdatesPending(), c.pending);
        // The Save action's Enabled state is read only after Idle() has run.
        Idle();
        EXPECT_EQ(form_->acnSaveToDB->Enabled(), c.pending);
        // An untouched inserted row is removed when it is left. For example, Insert puts it at row
        // 2 and the count drops back to 2, so `left` points past the end and is not checked.
        if (left < Data()->RecordCount()) {
            // Only a posted row is stamped.
            EXPECT_EQ(Data()->IsNull(left, Data()->FieldByName("LUUS")->Index()), !c.pending);
        }
        // gtest streams the message only when the check fails, so front() is read only when
        // Messages() holds something.
        EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
    }
    Save();
    EXPECT_EQ(Stored("NAME", 2), "two");
    EXPECT_EQ(Stored("LUUS", 2), "<null>");
    // Row 3 was posted with only ID typed, so NAME is NULL while LUUS holds the user name; row 2
    // was never changed, so it carries no stamp.
    EXPECT_EQ(Stored("NAME", 3), "<null>");
    EXPECT_EQ(Stored("LUUS", 3), "taro");
}

// Each case first resets EDITS to the same two rows while the table is unloaded, so every case
// starts from "2 件".
TEST_P(GridEditingTest, TheCountLineSaysHowManyRowsThereAreAfterEveryChange) {
    struct Case {
        const char* what;
        std::function<void()> steps;
        const char* shown;
    } const cases[] = {
        {"a row appended",
         [this] {
             Click(form_->btnAppend);
             TypeInto(2, "ID", "3");
         },
         "3 件"},
        {"a row appended and saved",
         [this] {
             Click(form_->btnAppend);
             TypeInto(2, "ID", "3");
             Save();
         },
         "3 件"},
        {"two rows appended, one taken back",
         [this] {
             // The second appended row is left empty. The Escape cancels it, so the count goes
             // back to 3 and not to 2.
             Click(form_->btnAppend);
             TypeInto(2, "ID", "3");
             Click(form_->btnAppend);
             View()->setFocus();
             Key(Qt::Key_Escape);
         },
         "3 件"},
        {"a row deleted",
         [this] {
             ClickCell(Row(2), "NAME");
             Click(form_->btnDelete);
         },
         "1 件"},
        {"a row deleted and saved",
         [this] {
             ClickCell(Row(2), "NAME");
             Click(form_->btnDelete);
             Save();
         },
         "1 件"},
        {"an appended row deleted before the save",
         [this] {
             Click(form_->btnAppend);
             TypeInto(2, "ID", "3");
             ClickCell(2, "NAME");
             Click(form_->btnDelete);
             Save();
         },
         "2 件"},
        {"a row added by someone else, the table opened anew",
         [this] {
             // A row inserted directly through SQL shows in the count only after the table is
             // loaded again.
             Sql("INSERT INTO EDITS (ID) VALUES (9)");
             Reopen();
         },
         "3 件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen([this] {
            Sql("DELETE FROM EDITS;"
                "INSERT INTO EDITS (ID, NAME, D) VALUES (1, 'one', '2012-03-15');"
                "INSERT INTO EDITS (ID, NAME) VALUES (2, 'two');");
        });
        ASSERT_EQ(Counted(), QStringLiteral("2 件"));
        c.steps();
        EXPECT_EQ(Counted(), QString::fromUtf8(c.shown));
        // Besides the fixed text, the count must agree with the model's actual row count after
        // every case.
        EXPECT_EQ(Counted(), QStringLiteral("%1 件").arg(View()->model()->rowCount()));
    }
}

TEST_P(GridEditingTest, AfterTheAppendButtonWhatIsTypedGoesIntoTheNewRowsFirstCell) {
    // A row in the middle is selected first, so the check below shows that the new row is current
    // whichever row was selected before.
    ClickCell(Row(2), "NAME");
    Idle();
    QTest::mouseClick(form_->btnAppend, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), View());
    // The new row is row 2 and its current cell is ID, so typing goes straight into that cell
    // without a click.
    EXPECT_EQ(View()->currentIndex(), Cell(2, "ID"));
    QTest::keyClicks(Focused(), "3");
    // Tab commits "3" and moves to the next column, which in EDITS is NAME.
    Key(Qt::Key_Tab);
    QTest::keyClicks(Focused(), "three");
    Key(Qt::Key_Return);
    // The new row is posted only when it is left, so RecordCount is checked after this click.
    ClickCell(Row(1), "NAME");  // the new row stays once it is left
    ASSERT_EQ(Data()->RecordCount(), 3);
    EXPECT_EQ(Shown(Row(3), "NAME"), "three");
    Save();
    EXPECT_EQ(Stored("NAME", 3), "three");
}

// Each Esc takes back one level: first an open editor, then the row's changes, then it closes the
// window. For example, a changed row with an editor open needs three presses to close the window.
TEST_P(GridEditingTest, EscTakesBackTheEditorThenTheRowAndOnlyThenClosesTheWindow) {
    struct Case {
        const char* what;
        std::function<void()> steps;
        bool firstEscCloses, secondEscCloses;
    } const cases[] = {
        {"nothing being edited", [] {}, true, true},
        {"text typed into an open editor",
         [this] {
             DoubleClickCell(Row(1), "NAME");
             QTest::keyClicks(Focused(), "typed");
         },
         false, true},
        {"a changed row", [this] { TypeInto(Row(1), "NAME", "uno"); }, false, true},
        {"a changed row with an editor open",
         [this] {
             TypeInto(Row(1), "NAME", "uno");
             DoubleClickCell(Row(1), "ID");
             QTest::keyClicks(Focused(), "9");
         },
         false, false},
        {"a new row", [this] { Key(Qt::Key_Insert); }, false, true},
        {"a new row with a typed cell",
         [this] {
             Key(Qt::Key_Insert);
             TypeInto(2, "ID", "3");
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is shown and activated again for each case because the previous case's last
        // Esc closed it.
        form_->show();
        QApplication::setActiveWindow(form_.get());
        Reopen();
        c.steps();
        Key(Qt::Key_Escape);
        EXPECT_EQ(form_->isVisible(), !c.firstEscCloses);
        if (c.firstEscCloses) continue;
        EXPECT_FALSE(View()->Editing());
        Key(Qt::Key_Escape);
        EXPECT_EQ(form_->isVisible(), !c.secondEscCloses);
        // A third press is needed only where the second Esc still had a row change to take back.
        if (!c.secondEscCloses) Key(Qt::Key_Escape);
        // Everything was taken back.
        EXPECT_EQ(Data()->State(), dsBrowse);
        EXPECT_EQ(Data()->RecordCount(), 2);
        EXPECT_FALSE(Data()->UpdatesPending());
        EXPECT_EQ(Shown(Row(1), "NAME"), "one");
        EXPECT_EQ(Shown(Row(1), "ID"), "1");
        EXPECT_FALSE(form_->isVisible());
    }
}

// `before` is written into row 1's NAME while the table is unloaded. The shown and stored values
// then show whether the steps left NULL, empty text or blanks.
TEST_P(GridEditingTest, NullEmptyAndBlankTextStayApartAndCtrl0SetsNull) {
    struct Case {
        const char* what;
        const char* before;  // SQL literal
        std::function<void()> steps;
        QString shown;
        bool pending;
        const char* stored;
    } const cases[] = {
        {"NULL, editor closed without typing", "NULL", [this] { TypeInto(Row(1), "NAME", ""); },
         DataSetModel::NullText(), false, "<null>"},
        {"empty text, editor closed without typing", "''", [this] { TypeInto(Row(1), "NAME", ""); },
         "", false, ""},
        {"text cleared in the editor", "'one'", [this] { TypeInto(Row(1), "NAME", ""); }, "", true,
         ""},
        {"blanks typed", "'one'", [this] { TypeInto(Row(1), "NAME", "  "); }, "  ", true, "  "},
        {"Ctrl+0 on the cell", "'one'",
         [this] {
             ClickCell(Row(1), "NAME");
             Key(Qt::Key_0, Qt::ControlModifier);
         },
         DataSetModel::NullText(), true, "<null>"},
        {"Ctrl+0 in the editor", "'one'",
         [this] {
             DoubleClickCell(Row(1), "NAME");
             QTest::keyClicks(Focused(), "typed");
             Key(Qt::Key_0, Qt::ControlModifier);
         },
         DataSetModel::NullText(), true, "<null>"},
        {"Ctrl+0 on a NULL cell", "NULL",
         [this] {
             ClickCell(Row(1), "NAME");
             Key(Qt::Key_0, Qt::ControlModifier);
         },
         DataSetModel::NullText(), false, "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda refers to `c` by reference; this is safe because Reopen calls it at once.
        Reopen([&] { Sql(std::string("UPDATE EDITS SET NAME = ") + c.before + " WHERE ID = 1"); });
        c.steps();
        EXPECT_FALSE(View()->Editing());
        EXPECT_EQ(Shown(Row(1), "NAME"), c.shown);
        // NULL is told apart by a faint colour as well.
        EXPECT_EQ(Cell(Row(1), "NAME").data(Qt::ForegroundRole).isValid(),
                  c.shown == DataSetModel::NullText());
        // Leaving row 1 posts it. The Save runs only when something was posted, so `stored` also
        // covers cases where nothing may reach the database.
        ClickCell(Row(2), "NAME");
        EXPECT_EQ(Data()->UpdatesPending(), c.pending);
        if (c.pending) Save();
        EXPECT_EQ(Stored("NAME", 1), c.stored);
    }
}

TEST_P(GridEditingTest, DecimalsDatesAndTimesRoundTripInTheFormTheyWereTyped) {
    // Only PostgreSQL is compared exactly; on the other databases AMOUNT is compared by ratio
    // below.
    const bool exact = GetParam() == "PostgreSQL";  // SQLite keeps a NUMERIC value as a REAL
    // Oracle's DATE always holds a time of day, its TIMESTAMP is text in the session's form with
    // the fraction, and it has no TIME type (the tests' "time" is a text column there).
    const bool oracle = GetParam() == "Oracle";
    struct Case {
        const char* field;
        QString typed;
        const char* stored;  // "" when the database's own form is not compared
        QString shown;
        // nullptr means the Oracle result is the same as `stored`. On Oracle, oracleShown takes
        // over from `shown` only when it is non-empty and oracleStored is set.
        const char* oracleStored = nullptr;  // when Oracle stores it otherwise ("": not there)
        QString oracleShown = {};
    } const cases[] = {
        {"AMOUNT", "0.1", "0.1", "0.1"},
        {"AMOUNT", "12345678901234567890.123", "12345678901234567890.123",
         "12345678901234567890.123"},
        {"AMOUNT", "-0.000001", "-0.000001", "-0.000001"},
        {"D", "2012/03/16", "2012-03-16", "2012/03/16", "2012-03-16 00:00:00"},
        {"D", "2012.03.17", "2012-03-17", "2012/03/17", "2012-03-17 00:00:00"},
        {"DT", "2012/03/16 10:20:30", "2012-03-16 10:20:30", "2012/03/16 10:20:30", "", ""},
        {"DT", "2012-03-16", "2012-03-16 00:00:00", "2012/03/16", "", ""},
        {"DT", "2012-03-16 10:20:30.25", "", "", "2012-03-16 10:20:30.25", "2012-03-16 10:20:30.250000"},
        {"T", "10:20", "10:20:00", "10:20:00"},
        {"T", "23:59:58", "23:59:58", "23:59:58"},
        {"TXT", "text edited in place", "text edited in place", "text edited in place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed.toStdString());
        const char* expectStored = oracle && c.oracleStored ? c.oracleStored : c.stored;
        const QString expectShown = oracle && c.oracleStored && !c.oracleShown.isEmpty() ? c.oracleShown : c.shown;
        // A case for one kind of database only: nothing to type on the others.
        if ((oracle && std::string(c.field) == "T") || std::string(expectStored).empty()) continue;
        shown_.clear();
        TypeInto(Row(2), c.field, c.typed);
        // Leaving row 2 posts it, and the post must raise no message before the Save.
        ClickCell(Row(1), "ID");
        ASSERT_TRUE(Messages().empty()) << Messages().front().toStdString();
        Save();
        // The stored text is read before Reopen. Reopen reloads the table, so the shown value is
        // then the database's value and not the cache's.
        const std::string stored = Stored(c.field, 2);
        Reopen();
        if (std::string(c.field) == "AMOUNT" && !exact) {
            // A ratio within 1e-12 allows for a binary REAL. For example, 0.1 read back as
            // 0.1000000000000000055 still passes.
            EXPECT_NEAR(std::stod(stored) / c.typed.toDouble(), 1.0, 1e-12);
            continue;
        }
        EXPECT_EQ(stored, expectStored);
        EXPECT_EQ(Shown(Row(2), c.field), expectShown);
    }
    // A date stored without a time stays so when the row is edited elsewhere.
    TypeInto(Row(1), "NAME", "uno");
    ClickCell(Row(2), "ID");
    Save();
    EXPECT_EQ(Stored("D", 1), "2012-03-15");
    // The TXT column, declared as "text", gets no BLOB properties.
    EXPECT_EQ(ColumnOf("TXT")->BlobProperties(), nullptr);
}

TEST_P(GridEditingTest, ARefusedTextStaysInTheReopenedEditorForMending) {
    const struct {
        const char* field;
        // Each case types text that the field's type refuses: a letter in an integer, two decimal
        // points, a day that does not exist and an hour out of range.
        QString typed;
    } cases[] = {{"ID", "12a"}, {"AMOUNT", "1.2.3"}, {"D", "2012/02/30"}, {"T", "25:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // On Oracle, T is a text column, so "25:00" would be accepted.
        if (GetParam() == "Oracle" && std::string(c.field) == "T") continue;  // text there
        shown_.clear();
        TypeInto(Row(2), c.field, c.typed);
        QApplication::processEvents();  // the editor reopens on the next turn
        // Exactly one message is expected, and after it the editor is open again with the refused
        // text in it.
        ASSERT_EQ(Messages().size(), 1u);
        QLineEdit* editor = OpenEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), c.typed);
        // After the Esc, the data set must be back in browse with nothing pending, and the window
        // must still be open.
        Key(Qt::Key_Escape);
        EXPECT_EQ(Data()->State(), dsBrowse);
        EXPECT_FALSE(Data()->UpdatesPending());
        EXPECT_TRUE(form_->isVisible());
    }
}

TEST_P(GridEditingTest, AnEmptyUserNameIsStampedAsEmptyText) {
    // With an empty user name, LUUS is stored as empty text and not as NULL.
    win32::ScopedUserName nobody(std::string(""));
    TypeInto(Row(1), "NAME", "uno");
    ClickCell(Row(2), "NAME");
    Save();
    EXPECT_EQ(Stored("LUUS", 1), "");
}

TEST_P(GridEditingTest, AFailedPostWhileLoadingAFileRequiresTheRelaxedFieldsAgain) {
    // A three-byte file for the DATA cell of a new BAD_STAMP row; its path is the answer queued
    // for the file chooser.
    QFile f(Path("x.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    OpenWithRows(QStringLiteral("BAD_STAMP"));
    Click(form_->btnAppend);
    Focus("DATA");
    answers_.push_back(ChooseFile(Path("x.bin")));
    // The BLOB button handler runs inside GuardedCall, so the failing post is reported as one
    // message.
    GuardedCall([this] { form_->BLOBColumnPropertiesButtonClick(nullptr, 0); });
    ASSERT_EQ(Messages().size(), 1u);  // the stamp does not fit the INTEGER column
    // After the failed post, ID is required again and the row stays in insert state, unposted.
    EXPECT_TRUE(Data()->FieldByName("ID")->Required());
    EXPECT_EQ(Data()->State(), dsInsert);
}

TEST_P(GridEditingTest, TheMainWindowCanBeMinimisedAndMaximisedButTheAboutBoxCannot) {
    EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    Qt::WindowFlags about;
    // The queued answer records the About box's flags and rejects it, so Click() returns without a
    // user closing the dialog. `about` is read only after Click().
    answers_.push_back([&](QDialog& d) {
        about = d.windowFlags();
        return int(QDialog::Rejected);
    });
    Click(form_->btnAbout);
    EXPECT_TRUE(about.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(about.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(about.testFlag(Qt::WindowMaximizeButtonHint));
}

// Each case runs once per database; GetParam() gives the names compared above, such as
// "PostgreSQL" and "Oracle".
QUILLAN_ON_EVERY_DATABASE(GridEditingTest);

}  // namespace
