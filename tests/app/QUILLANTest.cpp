#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "helpers/Escaped.h"
#include "helpers/PrivateSession.h"
#include "helpers/ProbeProcess.h"
#include "platform/win32/NamedMutex.h"

namespace {

// The test looks for the running program's mutex in the same place as the program does.
bool ProgramMutexExists() {
    win32::HANDLE h = win32::OpenMutexA(win32::SYNCHRONIZE, 0, "TCMutex");
    if (h == nullptr) return false;
    win32::CloseHandle(h);  // at once: a handle of ours would keep the mutex alive
    return true;
}

bool WaitForProgramMutex() {
    for (int i = 0; i < 600; ++i) {
        if (ProgramMutexExists()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::unique_ptr<QProcess> StartProgram(const QString& path = QStringLiteral(QUILLAN_EXE),
                                       const QStringList& arguments = {}) {
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program->setProcessEnvironment(env);
    program->start(path, arguments);
    EXPECT_TRUE(program->waitForStarted(30000));
    return program;
}

// A process's arguments as every user of the machine reads them (ps does the same), each
// followed by its NUL.
std::string CommandLineOf(const QProcess& program) {
    std::ifstream file("/proc/" + std::to_string(program.processId()) + "/cmdline",
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Where a password must not be: the ones the tests start the program with.
void ExpectNoPassword(const std::string& text) {
    for (const char* password : {"tiger", "sekrit", "secret-pw"})
        EXPECT_EQ(text.find(password), std::string::npos) << password << " in:\n" << text;
}

// `argument` whole in a command line (its bytes that the shown text does not take are NULs).
std::string Whole(const std::string& argument) { return '\0' + argument + '\0'; }

void Stop(QProcess& program) {
    program.kill();
    program.waitForFinished(30000);
}

// Both programs keep their mutex in a directory of this test, so that a QUILLAN the user runs
// meanwhile changes nothing.
class QUILLAN : public PrivateSessionTest {};

TEST_F(QUILLAN, ASecondStartEndsSilentlyWithExitCodeZeroWhileTheFirstRunsOn) {
    auto first = StartProgram();
    ASSERT_TRUE(WaitForProgramMutex());

    auto second = StartProgram();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);

    // However the first one ended, the next start runs.
    Stop(*first);
    auto third = StartProgram();
    EXPECT_TRUE(WaitForProgramMutex());
    EXPECT_FALSE(third->waitForFinished(300));
    EXPECT_EQ(third->state(), QProcess::Running);
    Stop(*third);
}

TEST_F(QUILLAN, DoesNotStartWhileAnotherProgramHoldsABlankNamedGuard) {
    ProbeProcess otherProgram;
    ASSERT_EQ(otherProgram.Ask("guard"), "1 success");
    auto program = StartProgram();
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 0);

    EXPECT_EQ(otherProgram.Ask("drop"), "done");
    auto next = StartProgram();
    EXPECT_TRUE(WaitForProgramMutex());
    EXPECT_EQ(next->state(), QProcess::Running);
    Stop(*next);
}

TEST_F(QUILLAN, StartedWithPasswordsInUserIdItsEntryInTheProcessListShowsNoneOfThem) {
    struct Case {
        const char* what;
        std::string given, shown;
    } const cases[] = {
        {"SQLite path", "UserId=demo/secret-pw@/data/demo.db",
         "UserId=demo/********@/data/demo.db"},
        {"PostgreSQL URL", "UserId=scott/tiger@postgresql://scott:sekrit@dbhost/db",
         "UserId=scott/********@postgresql://scott@dbhost/db"},
        // Eight asterisks do not fit into the bytes of this argument: fewer show.
        {"Oracle", "userid=scott/tiger@//dbhost:1521/ORCL",
         "userid=scott/*****@//dbhost:1521/ORCL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto program = StartProgram(QStringLiteral(QUILLAN_EXE),
                                    {QString::fromStdString(c.given), "keep/this@as-is"});
        // The program hides them before it takes its mutex, let alone shows a window.
        ASSERT_TRUE(WaitForProgramMutex());
        const std::string commandLine = CommandLineOf(*program);
        EXPECT_NE(commandLine.find(Whole(c.shown)), std::string::npos) << Escaped(commandLine);
        EXPECT_NE(commandLine.find(Whole("keep/this@as-is")), std::string::npos)
            << Escaped(commandLine);
        ExpectNoPassword(commandLine);
        Stop(*program);
    }
}

TEST_F(QUILLAN, ItsFirstLogonUsesThePasswordsItWasStartedWithAndShowsThemOnlyInTheMaskedField) {
    const std::string url = "postgresql://scott@127.0.0.1:1/db";  // nothing listens on port 1
    auto probe = StartProgram(QStringLiteral(LOGON_PROBE_EXE),
                              {"UserId=scott/tiger@postgresql://scott:sekrit@127.0.0.1:1/db"});
    std::string output;
    while (output.find("done\n") == std::string::npos && probe->waitForReadyRead(30000))
        output += probe->readAll().toStdString();
    const std::string commandLine = CommandLineOf(*probe);
    probe->closeWriteChannel();
    EXPECT_TRUE(probe->waitForFinished(30000));

    EXPECT_NE(commandLine.find(Whole("UserId=scott/********@" + url)), std::string::npos)
        << Escaped(commandLine);
    ExpectNoPassword(commandLine);
    // The logon failed, its message was shown and the dialog came with the password the program
    // was started with, in the masked field.
    const std::string dialog = "dialog:scott|tiger|" + url + "|masked\n";
    const std::size_t at = output.find(dialog);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_NE(output.find("box:"), std::string::npos) << output;
    ExpectNoPassword(output.substr(0, at) + output.substr(at + dialog.size()));
}

}  // namespace
