// File errors name the file, the step that failed and the system's reason in Japanese, for loads
// and saves alike; a save that fails leaves the old file as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

#include "platform/data/FileIO.h"
#include "platform/data/Value.h"
#include "platform/vcl/SysUtils.h"

namespace {

// The reasons the messages must end with, one per failure the cases provoke: /dev/full refuses
// writes for lack of space, a 0444 file or 0555 folder refuses access, a read-only bind mount
// refuses creation, a held flock marks the file in use, and RLIMIT_FSIZE stops a write as too
// large.
const char* const kNoSpace = "ディスクの空き領域が足りません。";
const char* const kDenied = "アクセスが許可されていません。";
const char* const kReadOnly = "読み取り専用のファイル システムです。";
const char* const kNotFound = "ファイルまたはフォルダーが見つかりません。";
const char* const kFolder = "ファイルではなくフォルダーです。";
const char* const kInUse = "他のプログラムがファイルを使用中です。";
const char* const kTooBig = "ファイルが大きすぎます。";

// Writes and commits through ReplacingFile and returns the error's message, or "saved" on success.
// Only EFCreateError is caught, so a failure raised as any other type escapes and fails the test.
// The callers inspect the folder right after, so anything a failed save leaves behind is visible
// once this returns.
std::string Saved(const std::string& path, const std::string& bytes) {
    try {
        data::ReplacingFile file(path);
        file.Write(bytes.data(), bytes.size());
        file.Commit();
    } catch (const EFCreateError& e) {
        return e.Message();
    }
    return "saved";
}

// The loaded content is discarded. Only EFOpenError is caught, and the /proc/self/mem case expects
// a failure at the read step to arrive as that type too.
std::string Loaded(const std::string& path) {
    try {
        data::BlobContent::FromFile(path);
    } catch (const EFOpenError& e) {
        return e.Message();
    }
    return "loaded";
}

// ASSERT in a void helper returns from the helper only; the calling test carries on with the
// failure recorded.
void WriteFile(const std::string& path, const std::string& bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    // EXPECT rather than ASSERT, so the helper can still return a value; a failed open gives an
    // empty string, which the caller's comparison also rejects.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
}

class FileIOTest : public ::testing::Test {
protected:
    std::string Temp(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
    // Hidden is included so a dot-named temporary file left by a failed save is listed. The fixed
    // lists the tests compare against rely on QDir's default sorting by name.
    QStringList FolderEntries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir;
};

// Each case runs in turn while the lock is still held; the folder's contents are checked only
// after all the cases have run.
TEST_F(FileIOTest, EachFailureNamesTheFileTheStepAndTheReason) {
    WriteFile(Temp("locked.bin"), "abc");
    const int lockFd = ::open(Temp("locked.bin").c_str(), O_RDONLY);
    // The exclusive flock is taken on a descriptor of its own. The loader's later open is
    // therefore a separate open file description and meets the lock as another holder's. The lock
    // ends when this descriptor is closed after the cases.
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    QDir(dir.path()).mkdir("folder");
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string expected;
    };
    const Case cases[] = {
        {"a disk that is full", [] { return Saved("/dev/full", "bytes"); },
         std::string("ファイル '/dev/full' に書き込めません。\n") + kNoSpace},
        {"a folder that does not exist", [&] { return Saved(Temp("no/such/out.bin"), "x"); },
         "ファイル '" + Temp("no/such/out.bin") + "' を作成できません。\n" + kNotFound},
        {"a folder in place of the file", [&] { return Saved(Temp("folder"), "x"); },
         "ファイル '" + Temp("folder") + "' を作成できません。\n" + kFolder},
        {"loading a file that is missing", [&] { return Loaded(Temp("missing.bin")); },
         "ファイル '" + Temp("missing.bin") + "' を開けません。\n" + kNotFound},
        {"loading a folder", [&] { return Loaded(Temp("folder")); },
         "ファイル '" + Temp("folder") + "' を開けません。\n" + kFolder},
        {"loading a file another program locks", [&] { return Loaded(Temp("locked.bin")); },
         "ファイル '" + Temp("locked.bin") + "' を開けません。\n" + kInUse},
        // Opens, then fails at the first read: the lowest page of memory is never mapped.
        {"loading a file that cannot be read", [] { return Loaded("/proc/self/mem"); },
         "ファイル '/proc/self/mem' "
         "を読み込めません。\nディスクの読み書きでエラーが発生しました。"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
    ::close(lockFd);
    // Only the two entries the test made may remain; no case may have left a temporary or partial
    // file in the folder.
    EXPECT_EQ(FolderEntries(), (QStringList{"folder", "locked.bin"})) << "nothing left behind";
}

TEST_F(FileIOTest, AFileThatMayNotBeWrittenIsNotReplaced) {
    // Root ignores permission bits, so the save would succeed and the test would prove nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root is not stopped by a file's permission bits";
    WriteFile(Temp("kept.bin"), "old");
    // Mode 0444 blocks writing to the file itself. A save that renamed a new file over it would
    // need only the folder's write permission. The expected message therefore requires the save to
    // be refused at creation instead.
    ASSERT_EQ(::chmod(Temp("kept.bin").c_str(), 0444), 0);
    EXPECT_EQ(Saved(Temp("kept.bin"), "new"),
              "ファイル '" + Temp("kept.bin") + "' を作成できません。\n" + kDenied);
    // The refused save must leave the old bytes in place.
    EXPECT_EQ(ReadFile(Temp("kept.bin")), "old");
}

// A folder nobody may write into: for root, whom permission bits do not stop, a read-only bind
// mount of it in a mount namespace of a child process; for others, a folder without write
// permission.
TEST_F(FileIOTest, SavingIntoAReadOnlyFolderFailsAtCreation) {
    const std::string folder = Temp("ro");
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const std::string target = folder + "/out.bin";
    // Without root, removing the folder's write bits is enough to make creating out.bin fail with
    // the permission reason rather than the read-only one.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        EXPECT_EQ(Saved(target, "x"), "ファイル '" + target + "' を作成できません。\n" + kDenied);
        return;
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The mount namespace and the mounts are made in a forked child, so they vanish with it and
    // never reach the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string answer;
        // Propagation on / is made private first, so the bind mount does not spread back into the
        // parent's namespace. The read-only flag needs a separate remount because Linux ignores
        // MS_RDONLY on the initial bind.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0) {
            // If any step fails, for instance without the privilege to unshare, the child sends
            // back "skip:" and the reason, and the parent skips instead of failing.
            answer = std::string("skip:") + std::strerror(errno);
        } else {
            answer = Saved(target, "x");
        }
        // The pipe is the child's only channel back. _exit ends the child without running exit
        // handlers or flushing stdio buffers copied from the parent, so output the parent had
        // buffered is not written a second time.
        [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    // Reads until end of file, which comes once the child has exited; the parent closes its own
    // write end first, otherwise the read would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // rfind with position 0 can only match at the start, so this is a starts-with test.
    if (answer.rfind("skip:", 0) == 0) GTEST_SKIP() << "no read-only bind mount here: " << answer;
    EXPECT_EQ(answer, "ファイル '" + target + "' を作成できません。\n" + kReadOnly);
    // Seen from the parent, where the mount does not exist, the folder must still be empty: the
    // failed save left nothing behind.
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).isEmpty());
}

// The file size limit stops writing in the middle of the content, as a full disk would.
TEST_F(FileIOTest, ASaveThatFailsHalfwayLeavesTheOldFileWholeAndNothingBeside) {
    WriteFile(Temp("doc.bin"), "the old content");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored because its default action would end the process; ignored, it lets the
    // write over the limit fail with an error instead.
    auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 64 << 10 = 65,536 bytes against 256 << 10 = 262,144 bytes of content, so the write fails a
    // quarter of the way in.
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = Saved(Temp("doc.bin"), std::string(256 << 10, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The old limit and handler are restored before any expectation runs, so a failing check
    // cannot leave the rest of the run limited.
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(message, "ファイル '" + Temp("doc.bin") + "' に書き込めません。\n" + kTooBig);
    EXPECT_EQ(ReadFile(Temp("doc.bin")), "the old content");
    // Only doc.bin may remain; the partial new file must be gone, not left beside the old one.
    EXPECT_EQ(FolderEntries(), QStringList{"doc.bin"});
}

TEST_F(FileIOTest, ASavedFileReplacesTheOldOneAndKeepsItsPermissions) {
    WriteFile(Temp("doc.bin"), "the old content");
    // A newly created file gets its mode from the umask, so 0640 surviving the save shows the old
    // file's mode was carried over.
    ASSERT_EQ(::chmod(Temp("doc.bin").c_str(), 0640), 0);
    EXPECT_EQ(Saved(Temp("doc.bin"), "new"), "saved");
    EXPECT_EQ(ReadFile(Temp("doc.bin")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(Temp("doc.bin").c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits st_mode also holds, leaving the permission,
    // setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // An empty content is saved like any other and creates a file that did not exist before.
    EXPECT_EQ(Saved(Temp("fresh.bin"), ""), "saved");
    // Through a link: the link stays, the file it points to gets the content.
    ASSERT_EQ(::symlink("doc.bin", Temp("link.bin").c_str()), 0);
    // A save that renamed onto the link's own path would turn the link into a regular file; here
    // the link must stay and doc.bin must take the content.
    EXPECT_EQ(Saved(Temp("link.bin"), "through the link"), "saved");
    EXPECT_EQ(ReadFile(Temp("doc.bin")), "through the link");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Temp("link.bin"))).isSymLink());
    EXPECT_EQ(FolderEntries(), (QStringList{"doc.bin", "fresh.bin", "link.bin"}));
}

}  // namespace
