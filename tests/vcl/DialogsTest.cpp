/*
 * Checks the file dialogs, message boxes and message-text wrapping. In every test a
 * ScopedModalHook receives the modal dialog in place of a user: it inspects the dialog, may select
 * a file, and returns Accepted, Rejected or Ok as the result of Execute or MessageDlg.
 * NameFiltersFromFilter turns a text|pattern filter string into Qt name filters. WrappableText
 * adds invisible break chances to long unbroken runs so a box stays narrower than the main window.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ModalSeam.h"

namespace {

// The first run selects a path and accepts. The second run checks that the dialog opens with that
// path preselected, then cancels.
TEST(TOpenDialog, AHookChoosesTheFileAndTheNameIsOfferedAgainNextTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");  // need not exist
    TOpenDialog dlg(nullptr);
    dlg.SetTitle(QStringLiteral("ファイルを開く"));
    dlg.SetFilter(QStringLiteral("すべてのファイル (*.*)|*.*"));
    {
        // The braces limit each hook to one Execute call, so the second run can install its own.
        ScopedModalHook hook([&](QDialog& d) {
            auto& fd = static_cast<QFileDialog&>(d);
            EXPECT_EQ(fd.windowTitle(), QStringLiteral("ファイルを開く"));
            EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptOpen);
            // AnyFile lets the chosen path be a file that does not exist, which is why photo.png
            // is never created.
            EXPECT_EQ(fd.fileMode(), QFileDialog::AnyFile);
            fd.selectFile(path);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(dlg.Execute());
    }
    EXPECT_EQ(dlg.FileName(), path);
    {
        QStringList offered;
        ScopedModalHook hook([&](QDialog& d) {
            offered = static_cast<QFileDialog&>(d).selectedFiles();
            // Rejected makes Execute return false and, as checked below, leaves FileName as it
            // was.
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(dlg.Execute());
        EXPECT_EQ(offered, QStringList{path});
    }
    EXPECT_EQ(dlg.FileName(), path) << "a cancelled run keeps the last file";
}

TEST(TSaveDialog, ReplacesAnExistingFileWithoutAsking) {
    TSaveDialog dlg(nullptr);
    ScopedModalHook hook([&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptSave);
        // DontConfirmOverwrite means choosing an existing file raises no overwrite question.
        EXPECT_TRUE(fd.testOption(QFileDialog::DontConfirmOverwrite));
        // No filter of its own: the dialog's default, in Japanese once Qt's translation is loaded.
        const QStringList allFiles{QCoreApplication::translate("QFileDialog", "All Files (*)")};
        // Accepts either no filters at all or Qt's single default filter in the current
        // translation.
        EXPECT_TRUE(fd.nameFilters().isEmpty() || fd.nameFilters() == allFiles) << fd.nameFilters().join('|').toStdString();
        fd.selectFile("/tmp/out.bin");
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.FileName(), "/tmp/out.bin");
}

// Each text|patterns pair becomes "text (patterns)", with ';' between patterns turned into spaces.
// For example "Images|*.png;*.jpg" gives "Images (*.png *.jpg)". A lone "*.*" becomes "*", and an
// empty filter gives no entries.
TEST(FileDialogFilter, EveryTextGetsItsPatternsAndStarDotStarMeansEveryFile) {
    struct Case {
        QString filter;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {QStringLiteral("すべてのファイル (*.*)|*.*"), {QStringLiteral("すべてのファイル (*.*) (*)")}},
        {"Images|*.png;*.jpg|Text|*.txt", {"Images (*.png *.jpg)", "Text (*.txt)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(NameFiltersFromFilter(c.filter), c.expected) << c.filter.toStdString();
}

// mtConfirmation maps to the Question icon. Every type gets only an Ok button, captioned with the
// application title.
TEST(MessageDlg, EachTypeHasItsIconOneOkButtonAndTheTitle) {
    Application().SetTitle("Title");
    struct Case {
        TMsgDlgType type;
        QMessageBox::Icon icon;
    } cases[] = {{TMsgDlgType::mtInformation, QMessageBox::Information},
                 {TMsgDlgType::mtConfirmation, QMessageBox::Question},
                 {TMsgDlgType::mtWarning, QMessageBox::Warning},
                 {TMsgDlgType::mtError, QMessageBox::Critical}};
    for (const Case& c : cases) {
        int shown = 0;
        ScopedModalHook hook([&](QDialog& d) {
            auto& box = dynamic_cast<QMessageBox&>(d);
            EXPECT_EQ(box.icon(), c.icon);
            EXPECT_EQ(box.text(), QStringLiteral("DBに保存しました。"));
            EXPECT_EQ(box.windowTitle(), "Title");
            EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
            ++shown;
            return int(QMessageBox::Ok);
        });
        MessageDlg(QStringLiteral("DBに保存しました。"), c.type);
        // Exactly one box per MessageDlg call.
        EXPECT_EQ(shown, 1);
    }
}

// The 99-character name after the last '/' comes back with U+200B after its 40th and 80th
// characters. The short path and the Japanese sentences come back unchanged, and empty stays
// empty.
TEST(WrappableText, OnlyRunsThatALineCannotBreakGetInvisibleBreakOpportunities) {
    const QString longName = QString(95, 'x') + ".bin";
    const QString zwsp(QChar(0x200B));
    struct Case {
        QString text, expected;
    } cases[] = {
        {QStringLiteral("DBに保存しました。"), QStringLiteral("DBに保存しました。")},
        {QStringLiteral("ファイル '/tmp/a/b/c/report.bin' に書き込めません。\nディスクの空き領域が足りません。"),
         QStringLiteral("ファイル '/tmp/a/b/c/report.bin' に書き込めません。\nディスクの空き領域が足りません。")},
        {"'/tmp/" + longName + "'", "'/tmp/" + longName.left(40) + zwsp + longName.mid(40, 40) + zwsp + longName.mid(80) + "'"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WrappableText(c.text), c.expected) << c.text.toStdString();
}

TEST(MessageDlg, AMessageWithALongFileNameWrapsInsteadOfGrowingWiderThanTheWindow) {
    const QString text = QStringLiteral("ファイル '/home/user/") + QString(120, 'n') +
                         QStringLiteral(".bin' に書き込めません。\nディスクの空き領域が足りません。");
    int width = 0;
    ScopedModalHook hook([&](QDialog& d) {
        // Showing the box lets it lay out and size itself. Hiding it again before returning leaves
        // only the modal result to deliver.
        d.show();  // a message box sizes itself as it shows
        width = d.width();
        d.hide();
        // Removing every U+200B gives back the original text, so wrapping only added invisible
        // characters.
        EXPECT_EQ(static_cast<QMessageBox&>(d).text().remove(QChar(0x200B)), text);
        return int(QMessageBox::Ok);
    });
    MessageDlg(text, TMsgDlgType::mtError);
    EXPECT_GT(width, 0);
    EXPECT_LE(width, 500) << "the main window is 522 pixels wide";
}

}  // namespace
