/*
 * Checks how the application reports errors and sets up its windows. GuardedCall runs a handler
 * and turns whatever it throws into a critical message box captioned with the application title.
 * ScopedModalHook catches each modal dialog before it shows and returns a result in place of a
 * user. A separate probe process checks the same behaviour inside a running event loop. Initialize
 * loads Qt's Japanese translation, so standard buttons show Japanese text.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <stdexcept>

#include "platform/vcl/Application.h"
#include "platform/vcl/ModalSeam.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

namespace {

// Holds what the hook saw in the last box it caught, and how many boxes it caught.
struct ShownBox {
    int count = 0;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*>::size_type buttons = 0;
};

// The lambda captures shown by reference, so shown must outlive the returned hook. The cast to a
// reference throws std::bad_cast if the dialog is not a message box. Answering Ok closes each box
// at once.
ScopedModalHook RecordBoxes(ShownBox& shown) {
    return ScopedModalHook([&shown](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        ++shown.count;
        shown.title = box.windowTitle();
        shown.text = box.text();
        shown.icon = box.icon();
        shown.buttons = box.buttons().size();
        return int(QMessageBox::Ok);
    });
}

TEST(DefaultErrorBox, ShowsTheMessageOfWhatLeftAHandlerCaptionedWithTheTitle) {
    Application().SetTitle(QStringLiteral("テスト アプリ"));
    // With Shift_JIS as the code page for this scope, the first case throws ANSI bytes. The box
    // must convert them back to the same Japanese text.
    const win32::ScopedCodePage sjis(win32::CP_SHIFT_JIS);
    const std::string ansiJapanese = win32::Utf8ToAnsi("ファイルを開けません");
    struct Case {
        const char* name;
        std::function<void()> handler;
        int boxes;
        QString text;
    } cases[] = {
        {"maker exception in the ANSI code page", [&] { throw EFOpenError(ansiJapanese); }, 1,
         QStringLiteral("ファイルを開けません")},
        {"standard exception", [] { throw std::runtime_error("disk full"); }, 1, "disk full"},
        {"cancelled on purpose", [] { throw EAbort("x"); }, 0, ""},
        {"something that is no exception", [] { throw 42; }, 1,
         QStringLiteral("不明なエラーが発生しました。")},
        {"a handler that succeeds", [] {}, 0, ""},
    };
    // Each case gets its own ShownBox and hook, so counts never carry over. EAbort and a handler
    // that succeeds must show no box. A thrown int gets the generic message.
    for (const Case& c : cases) {
        ShownBox shown;
        const auto hook = RecordBoxes(shown);
        bool wentOn = false;
        // GuardedCall must return normally for every case, including a throw of a non-exception.
        GuardedCall(c.handler);
        wentOn = true;
        EXPECT_TRUE(wentOn);
        EXPECT_EQ(shown.count, c.boxes) << c.name;
        // When no box appeared, there is no text, title, icon or button to compare.
        if (c.boxes == 0) continue;
        EXPECT_EQ(shown.text, c.text) << c.name;
        EXPECT_EQ(shown.title, QStringLiteral("テスト アプリ")) << c.name;
        EXPECT_EQ(shown.icon, QMessageBox::Critical) << c.name;
        EXPECT_EQ(shown.buttons, 1) << c.name;
    }
}

// Qt appends an application display name to the title of every window ("ファイルを開く — …"); the
// title captions the boxes without becoming one.
TEST(TApplication, TheTitleCaptionsTheBoxesAndIsAppendedToNoOtherWindowsTitle) {
    Application().SetTitle(QStringLiteral("HALDREN クイラン！～ QUILLAN! ～"));
    EXPECT_EQ(Application().Title(), QStringLiteral("HALDREN クイラン！～ QUILLAN! ～"));
    // SetTitle leaves the display name equal to the application name, so Qt has no separate title
    // to append to other windows.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

}  // namespace

namespace {

// Runs the probe executable on the offscreen platform, waiting up to 30 seconds. Its first output
// line records the box it showed (caption Probe, text "handler failed"). Its last line shows that
// it carried on afterwards.
TEST(QuillanApplication, AnExceptionLeavingAnEventHandlerIsShownAndTheProgramGoesOn) {
    QProcess probe;
    probe.start(ERROR_BOX_PROBE_EXE, {"-platform", "offscreen"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    // SkipEmptyParts drops the empty piece left after the final newline.
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "box:Probe:handler failed");
    EXPECT_EQ(lines.last(), "went on");
}

}  // namespace

namespace {

TEST(TApplication, InitializeLoadsQtsJapaneseSoStandardButtonsSpeakIt) {
    Application().Initialize();
    Application().Initialize();  // once is enough; a second call changes nothing
    // Without the installed translation the button texts stay English, so the assertion stops the
    // test here.
    ASSERT_TRUE(Application().QtTranslationLoaded()) << "is qt6-translations-l10n installed?";
    // The box is built after Initialize, so its standard buttons take the loaded translation.
    QMessageBox box(QMessageBox::Question, "T", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
}

}  // namespace
