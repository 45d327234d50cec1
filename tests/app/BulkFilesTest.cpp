// Many files at once through the real window: the BLOB cells of the selected rows saved to a
// folder, and a folder of files loaded into rows.

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <map>
#include <set>

#include "MainWindowFixture.h"
#include "bulk/BulkFiles.h"
#include "platform/data/DB.h"
#include "platform/vcl/Application.h"

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The names in a folder, hidden ones too, without "." and "..".
std::set<QString> Entries(const QString& folder) {
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return {names.begin(), names.end()};
}


// Cancels the run's progress once `when` holds for its text.
void CancelProgressWhen(std::function<bool(const QString&)> when) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, when] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* p = qobject_cast<QProgressDialog*>(w);
            if (p != nullptr && p->isVisible() && when(p->labelText())) {
                p->cancel();
                timer->deleteLater();
            }
        }
    });
    timer->start(0);
}

class BulkFilesTest : public MainWindowTest {
protected:
    void SetUp() override {
        const std::string docs =
            "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, FILE_NAME VARCHAR(400), BODY BLOB);"
            "CREATE TABLE DRAWINGS (FILE_NAME VARCHAR(400), BODY BLOB)";
        if (GetParam() == "Oracle") {
#ifdef QUILLAN_OCI_DOUBLE
            backend_ = std::make_unique<testdata::OracleDoubleBackend>();
            database_ = backend_->Create(docs);
            form_ = std::make_unique<T_BLOBRegister>(nullptr);
            form_->olgDB->SetArguments(
                {QStringLiteral("QUILLAN"),
                 QString::fromStdString("UserId=" + backend_->LogonUser() + "@" + database_)});
#else
            GTEST_SKIP() << "the Oracle double is not built";
#endif
        } else {
            MainWindowTest::SetUp();
            if (IsSkipped()) return;
            Sql(docs);
        }
        bulk::SetProgressInterval(0);
        root_ = std::make_unique<QTemporaryDir>();
        folder_ = root_->filePath(QStringLiteral("out"));
        QDir().mkpath(folder_);
    }
    void TearDown() override {
        bulk::SetProgressInterval(50);
        MainWindowTest::TearDown();
    }

    void AddDoc(int id, const std::string& name, const QByteArray& body) {
        const std::string n = name.empty() ? "NULL" : "'" + name + "'";
        const std::string hex = body.toHex().toStdString();
        const std::string b = body.isNull()                ? "NULL"
                              : GetParam() == "PostgreSQL" ? "decode('" + hex + "', 'hex')"
                                                           : "x'" + hex + "'";
        Sql("INSERT INTO DOCS VALUES (" + std::to_string(id) + ", " + n + ", " + b + ")");
    }

    TcxGridDBTableView* View() const { return form_->gtvUpdTable; }

    void OpenDocs() { OpenTable("DOCS"); }
    void OpenTable(const char* table) {
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        Logon();
        OpenWithRows(QString::fromUtf8(table));
        ASSERT_TRUE(form_->odsUpdTable->Active());
    }
    void ClickCell(int row, const std::string& field) {
        const QModelIndex cell = View()->model()->index(row, ColumnOf(field)->Index());
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(cell).center());
        QApplication::processEvents();
    }
    // Keys as a person types them into the window, which has the focus again after the dialogs
    // of the previous run.
    void Keys(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(to, key, modifiers);
        QApplication::processEvents();
    }
    // Ctrl+A in the grid, then Ctrl+Shift+S.
    void SaveAllRowsByKeys() {
        ClickCell(0, form_->gtvUpdTable->Columns(0)->DataBinding.FieldName());
        Keys(View(), Qt::Key_A, Qt::ControlModifier);
        Idle();
        Keys(View(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    }

    // Answers the save dialog: the folder, the pattern when given; records what it offered.
    Answer SaveDialog(const QString& folder, const QString& pattern = {}) {
        return [this, folder, pattern](QDialog& d) {
            offeredPattern_ = d.findChild<QLineEdit*>(QStringLiteral("edtPattern"))->text();
            d.findChild<QLineEdit*>(QStringLiteral("edtFolder"))->setText(folder);
            if (!pattern.isEmpty())
                d.findChild<QLineEdit*>(QStringLiteral("edtPattern"))->setText(pattern);
            auto* list = d.findChild<QListWidget*>(QStringLiteral("lstPreview"));
            preview_.clear();
            for (int i = 0; i < list->count(); ++i) preview_ << list->item(i)->text();
            status_ = d.findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
            return int(QDialog::Accepted);
        };
    }
    // Answers the load dialog: the folder (or the files given before), the mode; records the
    // preview and the status line, and runs `meanwhile` just before the dialog closes.
    Answer LoadDialog(const QString& folder, bool replace = false, bool withoutExtension = false,
                      std::function<void()> meanwhile = {}) {
        return [=, this](QDialog& d) {
            if (!folder.isEmpty()) d.findChild<QLineEdit*>(QStringLiteral("edtFolder"))->setText(folder);
            if (replace) {
                d.findChild<QRadioButton*>(QStringLiteral("rdoReplace"))->setChecked(true);
                d.findChild<QCheckBox*>(QStringLiteral("ckbWithoutExtension"))->setChecked(withoutExtension);
            }
            auto* list = d.findChild<QListWidget*>(QStringLiteral("lstPreview"));
            preview_.clear();
            for (int i = 0; i < list->count(); ++i) preview_ << list->item(i)->text();
            status_ = d.findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
            if (meanwhile) meanwhile();
            return int(QDialog::Accepted);
        };
    }
    std::string Stored(const std::string& sql) { return Value(sql); }
    // 3,000 rows whose BLOB holds the row's ID as text; the find bar goes to ID 2500, which on a
    // database with row addresses leaves the rows before it unread (a gap).
    void OpenThousandsOfDocsAndFindFarDown() {
        const std::string body = GetParam() == "PostgreSQL" ? "convert_to(x::text, 'UTF8')" : "cast(x as blob)";
        Sql("INSERT INTO DOCS with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000) "
            "select x, NULL, " + body + " from c");
        OpenDocs();
        Keys(View(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2500"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }

    QString LastMessage() const {
        const auto texts = Messages();
        return texts.empty() ? QString() : texts.back();
    }

    std::unique_ptr<QTemporaryDir> root_;
    QString folder_;
    QString offeredPattern_;
    QStringList preview_;
    QString status_;
};

// ---------------------------------------------------------------------------------------------
// Saving

TEST_P(BulkFilesTest, HostileNamesFromTheTableStayPlainNamesInsideTheChosenFolder) {
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    AddDoc(1, "../escape.txt", "1");
    AddDoc(2, "/etc/passwd", "hello");
    AddDoc(3, "CON", png);
    AddDoc(4, "a.pdf", "4");
    AddDoc(5, "a.pdf", "5");
    AddDoc(6, std::string(300, 'x') + ".pdf", "6");
    AddDoc(7, "", "7");                  // no name to make
    AddDoc(8, "nul.txt", QByteArray());  // nothing to save
    OpenDocs();

    answers_.push_back(SaveDialog(folder_));
    SaveAllRowsByKeys();

    EXPECT_EQ(offeredPattern_, "{FILE_NAME}") << "the column that holds file names";
    EXPECT_TRUE(preview_.contains("5: a (2).pdf")) << preview_.join('|').toStdString();
    const QString longName = QString(251, 'x') + ".pdf";
    const std::map<QString, QByteArray> expected = {
        {"_escape.txt", "1"}, {"_etc_passwd.txt", "hello"}, {"_CON.png", png},
        {"a.pdf", "4"},       {"a (2).pdf", "5"},           {longName, "6"}};
    std::set<QString> names;
    for (const auto& [name, bytes] : expected) {
        names.insert(name);
        EXPECT_EQ(ReadFile(folder_ + "/" + name), bytes) << name.toStdString();
    }
    EXPECT_EQ(Entries(folder_), names);
    EXPECT_EQ(Entries(root_->path()), std::set<QString>{"out"}) << "nothing beside the folder";
    const QString summary = LastMessage();
    EXPECT_TRUE(summary.contains("6 件")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("7 行目")) << "the row without a name, with its reason";
    EXPECT_TRUE(summary.contains("スキップ: 1 件")) << "the NULL cell";
}

TEST_P(BulkFilesTest, AFileThatExistsIsAskedAboutOnceAndALinkIsNeverFollowedOut) {
    AddDoc(1, "a.txt", "new a");
    AddDoc(2, "b.txt", "new b");
    AddDoc(3, "c.txt", "new c");
    OpenDocs();
    const QString outside = root_->filePath("outside.txt");
    struct Case {
        QMessageBox::StandardButton answer;
        std::map<QString, QByteArray> after;  // "->" marks the link still in place
    };
    const Case cases[] = {
        {QMessageBox::YesToAll,
         {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}},
        {QMessageBox::NoToAll, {{"a.txt", "old a"}, {"b.txt", "->"}, {"c.txt", "new c"}}},
        {QMessageBox::SaveAll,
         {{"a.txt", "old a"}, {"b.txt", "->"}, {"a (2).txt", "new a"}, {"b (2).txt", "new b"},
          {"c.txt", "new c"}}},
    };
    for (const Case& c : cases) {
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        WriteFile(folder_ + "/a.txt", "old a");
        WriteFile(outside, "outside");
        ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), (folder_ + "/b.txt").toLocal8Bit().constData()), 0);
        shown_.clear();
        answers_.push_back(SaveDialog(folder_));
        answers_.push_back(Press(c.answer));
        SaveAllRowsByKeys();

        const auto questions = std::count_if(shown_.begin(), shown_.end(), [](const Shown& s) {
            return s.text.contains("既にあります");
        });
        EXPECT_EQ(questions, 1) << c.answer;
        EXPECT_EQ(ReadFile(outside), "outside") << "the link's target is never written";
        std::set<QString> names;
        for (const auto& [name, bytes] : c.after) {
            names.insert(name);
            const QString path = folder_ + "/" + name;
            if (bytes == "->") {
                EXPECT_TRUE(QFileInfo(path).isSymLink()) << name.toStdString();
            } else {
                EXPECT_FALSE(QFileInfo(path).isSymLink()) << name.toStdString();
                EXPECT_EQ(ReadFile(path), bytes) << c.answer << " " << name.toStdString();
            }
        }
        EXPECT_EQ(Entries(folder_), names) << c.answer;
    }
}

TEST_P(BulkFilesTest, AFileLoadedButNotAppliedIsWhatIsSaved) {
    AddDoc(1, "one.bin", "in the database");
    OpenDocs();
    WriteFile(root_->filePath("loaded.bin"), "loaded, not applied");
    ClickCell(0, "BODY");
    answers_.push_back(ChooseFile(root_->filePath("loaded.bin")));
    GuardedCall([&] { ColumnOf("BODY")->BlobProperties()->OnButtonClick(ColumnOf("BODY"), 0); });
    ASSERT_TRUE(form_->odsUpdTable->UpdatesPending());

    answers_.push_back(SaveDialog(folder_));
    Keys(View(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ReadFile(folder_ + "/one.bin"), "loaded, not applied");
    EXPECT_TRUE(form_->odsUpdTable->UpdatesPending()) << "the change is still to be applied";
}

TEST_P(BulkFilesTest, OnlyTheSelectedRowsAreSavedFromTheContextMenu) {
    for (int id = 1; id <= 5; ++id) AddDoc(id, "f" + std::to_string(id) + ".bin", "x");
    OpenDocs();
    ClickCell(1, "FILE_NAME");
    const QModelIndex third = View()->model()->index(3, ColumnOf("FILE_NAME")->Index());
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      View()->visualRect(third).center());
    auto menu = View()->CellMenu(third);
    ASSERT_NE(menu, nullptr);
    QAction* save = menu->findChild<QAction*>("acnSaveRowsToFolder");
    ASSERT_NE(save, nullptr);
    answers_.push_back(SaveDialog(folder_));
    save->trigger();
    EXPECT_EQ(Entries(folder_), (std::set<QString>{"f2.bin", "f4.bin"}));
}

// Ctrl+A and the save: rows not fetched yet are saved as the run reaches them. The dialog says how
// many rows are saved, the progress counts against that number; while the rows are not counted
// yet, the dialog says that the rest is saved too.
TEST_P(BulkFilesTest, RowsNotFetchedYetAreSavedAndTheDialogAndTheProgressSayHowMany) {
    for (int id = 1; id <= 600; ++id) AddDoc(id, "", QByteArray::number(id));
    struct Case {
        const char* what;
        bool counted;
    } const cases[] = {{"the rows counted", true}, {"the count stopped", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        if (!form_->odsUpdTable->Active()) {
            OpenDocs();
        } else {  // read anew, from the first rows
            form_->ckbIncData->SetChecked(false);
            form_->ckbIncData->SetChecked(true);
        }
        if (c.counted)
            ASSERT_EQ(Counted(), QStringLiteral("600 件"));
        else
            View()->CountLine().Stop();
        const int loaded = form_->odsUpdTable->RecordCount();
        ASSERT_LT(loaded, 600) << "the table is only partly read";

        QStringList progress;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&progress] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* p = qobject_cast<QProgressDialog*>(w);
                if (p != nullptr && p->isVisible() &&
                    (progress.isEmpty() || progress.back() != p->labelText()))
                    progress << p->labelText();
            }
        });
        watch.start(0);
        answers_.push_back(SaveDialog(folder_, "doc_{ID}"));
        SaveAllRowsByKeys();
        watch.stop();
        EXPECT_EQ(Entries(folder_).size(), 600u);
        EXPECT_EQ(ReadFile(folder_ + "/doc_600.txt"), "600");
        EXPECT_EQ(status_,
                  c.counted ? QStringLiteral("600 行を保存します。")
                            : QStringLiteral("%1 行と、まだ読み込んでいない残りの行を保存します。")
                                  .arg(loaded));
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_TRUE(progress.back().contains(QStringLiteral("600 / 600 件")))
            << progress.back().toStdString();
        if (c.counted) {
            for (const QString& label : progress)
                EXPECT_TRUE(label.contains(QStringLiteral(" / 600 件"))) << label.toStdString();
        }
    }
}

// A find far down leaves the rows it passed over unread (a gap); saving every row reads them, and
// each is saved once.
TEST_P(BulkFilesTest, RowsAFindPassedOverAreSavedWithTheRest) {
    OpenThousandsOfDocsAndFindFarDown();
    ASSERT_EQ(View()->model()->index(View()->currentIndex().row(), ColumnOf("ID")->Index()).data().toString(),
              QStringLiteral("2500"));
    if (GetParam() != "Oracle") {
        ASSERT_GE(form_->odsUpdTable->NextGap(0), 0) << "the rows before the match are not read yet";
    }
    answers_.push_back(SaveDialog(folder_, "doc_{ID}"));
    SaveAllRowsByKeys();
    EXPECT_EQ(Entries(folder_).size(), 3000u);
    for (const char* id : {"1", "1500", "2499", "2500", "3000"})
        EXPECT_EQ(ReadFile(folder_ + "/doc_" + id + ".txt"), QByteArray(id)) << id;
    EXPECT_EQ(form_->odsUpdTable->NextGap(0), -1);
}

// Rows chosen under a gap: while the dialog is open the grid reads the gap (scrolled into view just
// then), which moves the chosen rows down; the files still come from the rows chosen.
TEST_P(BulkFilesTest, TheChosenRowsAreSavedWhenTheGridReadsRowsAboveThemWhileTheDialogIsOpen) {
    OpenThousandsOfDocsAndFindFarDown();
    TDataSet* ds = form_->odsUpdTable;
    const int match = View()->currentIndex().row();
    ASSERT_EQ(ds->DisplayText(match, ds->FieldByName("ID")->Index()), "2500");
    const bool gap = GetParam() != "Oracle";  // the double reads up to a match
    if (gap) {
        ASSERT_TRUE(ds->IsGap(match - 1));
    }
    View()->selectionModel()->select(
        QItemSelection(View()->model()->index(match, 0), View()->model()->index(match + 2, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const Answer save = SaveDialog(folder_, "doc_{ID}");
    answers_.push_back([&](QDialog& d) {
        if (gap) {
            View()->scrollTo(View()->model()->index(match - 1, 0), QAbstractItemView::PositionAtTop);
            QApplication::processEvents();
            EXPECT_EQ(ds->NextGap(0), -1) << "the gap was read while the dialog was open";
        }
        return save(d);
    });
    Keys(View(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Entries(folder_), (std::set<QString>{"doc_2500.txt", "doc_2501.txt", "doc_2502.txt"}));
    EXPECT_EQ(ReadFile(folder_ + "/doc_2501.txt"), "2501");
}

TEST_P(BulkFilesTest, ACancelHalfwayKeepsTheWholeFilesAndLeavesNoPartialOne) {
    QByteArray big(3 << 20, 'z');
    for (int id = 1; id <= 4; ++id) AddDoc(id, "big" + std::to_string(id) + ".bin", big);
    OpenDocs();
    answers_.push_back(SaveDialog(folder_));
    // Cancelled while the third file is being written.
    CancelProgressWhen([](const QString& text) { return text.contains("big3.bin"); });
    SaveAllRowsByKeys();
    EXPECT_EQ(Entries(folder_), (std::set<QString>{"big1.bin", "big2.bin"}));
    EXPECT_EQ(ReadFile(folder_ + "/big2.bin"), big);
    EXPECT_TRUE(LastMessage().contains("中止")) << LastMessage().toStdString();
}

TEST_P(BulkFilesTest, AFullDiskHalfwayStopsTheRunWithItsReasonAndKeepsTheWholeFiles) {
    // A small file system of its own where the machine allows it; else a limit on the size of
    // a file, which refuses the write halfway the same way.
    AddDoc(1, "d1.bin", QByteArray(100 << 10, 'a'));
    AddDoc(2, "d2.bin", QByteArray(100 << 10, 'b'));
    AddDoc(3, "d3.bin", QByteArray(2 << 20, 'c'));
    AddDoc(4, "d4.bin", QByteArray(100 << 10, 'd'));
    OpenDocs();
    const QByteArray path = QFile::encodeName(folder_);
    const bool mounted = ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") == 0;
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (!mounted) {
        rlimit small = old;
        small.rlim_cur = 1 << 20;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    answers_.push_back(SaveDialog(folder_));
    SaveAllRowsByKeys();
    const std::set<QString> left = Entries(folder_);
    const QByteArray d2 = ReadFile(folder_ + "/d2.bin");
    if (mounted) {
        ::umount(path.constData());
    } else {
        ::setrlimit(RLIMIT_FSIZE, &old);
    }
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(left, (std::set<QString>{"d1.bin", "d2.bin"})) << "no partial file, no file after";
    EXPECT_EQ(d2, QByteArray(100 << 10, 'b'));
    const QString reason = mounted ? "ディスクの空き領域が足りません" : "ファイルが大きすぎます";
    EXPECT_TRUE(LastMessage().contains(reason)) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains("d3.bin")) << LastMessage().toStdString();
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_P(BulkFilesTest, AFolderLoadsAsNewRowsNamedByTheirFilesAndOneSaveWritesThemAll) {
    const QString in = root_->filePath("in");
    QDir().mkpath(in + "/sub");
    WriteFile(in + "/a.pdf", "%PDF a");
    WriteFile(in + "/b.txt", "text b");
    WriteFile(in + "/gone.bin", "vanishes");
    OpenTable("DRAWINGS");

    // The file goes between the dialog and the load.
    answers_.push_back(LoadDialog(in, false, false, [&] { QFile::remove(in + "/gone.bin"); }));
    Keys(View(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(preview_.contains("a.pdf → 新しい行")) << preview_.join('|').toStdString();
    EXPECT_TRUE(preview_.contains("sub: 読み込みません (フォルダです)"));
    EXPECT_TRUE(LastMessage().contains("2 個のファイルを読み込みました")) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains("gone.bin")) << "the file that vanished is listed";
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM DRAWINGS"), "0") << "nothing before the save";

    // What was loaded is a private copy: a change to the file now does not reach the table.
    WriteFile(in + "/a.pdf", "changed afterwards");
    Click(form_->btnSaveToDB);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM DRAWINGS"), "2");
    EXPECT_EQ(Stored("SELECT length(BODY) FROM DRAWINGS WHERE FILE_NAME = 'a.pdf'"), "6");
    EXPECT_EQ(Stored("SELECT length(BODY) FROM DRAWINGS WHERE FILE_NAME = 'b.txt'"), "6");
}

TEST_P(BulkFilesTest, FilesReplaceTheRowsOfTheSameNameAndTheRestAreListedAndLeftOut) {
    AddDoc(1, "a.pdf", "old a");
    AddDoc(2, "dup.txt", "old 2");
    AddDoc(3, "dup.txt", "old 3");
    AddDoc(4, "c", "old c");
    const QString in = root_->filePath("in");
    QDir().mkpath(in);
    WriteFile(in + "/a.pdf", "new a");
    WriteFile(in + "/c.png", "new c");
    WriteFile(in + "/dup.txt", "new dup");
    WriteFile(in + "/zzz.bin", "no row");
    OpenDocs();

    answers_.push_back(LoadDialog(in, true, true));
    Keys(View(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    const QStringList expectedPreview = {"a.pdf → 1 行目を置き換え", "c.png → 4 行目を置き換え",
                                         "dup.txt: 読み込みません (名前が同じ行が 2 行あります)",
                                         "zzz.bin: 読み込みません (名前が同じ行がありません)"};
    EXPECT_EQ(preview_, expectedPreview) << preview_.join('|').toStdString();
    Click(form_->btnSaveToDB);
    for (const auto& [id, body] : std::map<int, std::string>{
             {1, "new a"}, {2, "old 2"}, {3, "old 3"}, {4, "new c"}}) {
        EXPECT_EQ(Stored("SELECT length(BODY) FROM DOCS WHERE ID = " + std::to_string(id)),
                  std::to_string(body.size()))
            << id;
    }
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM DOCS"), "4");
}

TEST_P(BulkFilesTest, SeveralFilesDroppedOnTheGridOpenTheLoadWithThem) {
    OpenTable("DRAWINGS");
    WriteFile(root_->filePath("x.txt"), "x");
    WriteFile(root_->filePath("y.txt"), "y");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(root_->filePath("x.txt")),
                  QUrl::fromLocalFile(root_->filePath("y.txt"))});
    const QPoint at = View()->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    answers_.push_back(LoadDialog({}));
    QApplication::sendEvent(View()->viewport(), &enter);
    QApplication::sendEvent(View()->viewport(), &drop);
    EXPECT_EQ(preview_, (QStringList{"x.txt → 新しい行", "y.txt → 新しい行"}));
    EXPECT_EQ(form_->odsUpdTable->RecordCount(), 2);
    EXPECT_TRUE(form_->odsUpdTable->UpdatesPending());
}

TEST_P(BulkFilesTest, RequiredColumnsThatNewRowsLeaveEmptyAreNamedBeforeAnythingIsAdded) {
    Sql("CREATE TABLE TITLED (FILE_NAME VARCHAR(100), TITLE VARCHAR(20) NOT NULL, BODY BLOB)");
    const QString in = root_->filePath("in");
    QDir().mkpath(in);
    WriteFile(in + "/a.txt", "a");
    OpenTable("TITLED");
    answers_.push_back([this, in](QDialog& d) {
        LoadDialog(in)(d);
        return int(QDialog::Rejected);  // the user reads the warning and stops
    });
    Keys(View(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(status_.contains("TITLE")) << status_.toStdString();
    EXPECT_FALSE(status_.contains("FILE_NAME")) << "the name column is filled from the file";
    EXPECT_EQ(form_->odsUpdTable->RecordCount(), 0);
    EXPECT_FALSE(form_->odsUpdTable->UpdatesPending());
}

TEST_P(BulkFilesTest, ATableThatOpensReadOnlyIsNeverLoadedInto) {
    if (GetParam() != "SQLite") GTEST_SKIP() << "every table there has a row address";
    Sql("CREATE TABLE NOKEY (rowid TEXT, oid TEXT, _rowid_ TEXT, DATA BLOB);"
        "INSERT INTO NOKEY VALUES ('a.bin', 'b', 'c', x'0102')");
    OpenTable("NOKEY");
    ASSERT_TRUE(form_->odsUpdTable->ReadOnly());
    EXPECT_FALSE(Enabled(form_->acnLoadFiles));
    const std::size_t shownBefore = shown_.size();
    Keys(View(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown_.size(), shownBefore) << "no load dialog";

    // Its save to a folder is offered; a BLOB that the table gives no way to read back is a
    // failure with its reason, and nothing is written.
    EXPECT_TRUE(Enabled(form_->acnSaveRowsToFolder));
    answers_.push_back(SaveDialog(folder_, "{rowid}"));
    SaveAllRowsByKeys();
    EXPECT_TRUE(preview_.contains("1: a.bin")) << preview_.join('|').toStdString();
    EXPECT_TRUE(LastMessage().contains("1 行目 (a.bin): ")) << LastMessage().toStdString();
    EXPECT_TRUE(Entries(folder_).empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, BulkFilesTest,
                         ::testing::Values("SQLite", "PostgreSQL", "Oracle"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
