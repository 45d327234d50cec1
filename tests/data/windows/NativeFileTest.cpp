// Files on Windows: a load is refused while another program writes the file or locks a range of
// it, a save names the step and the reason, and whatever makes a save fail, the old file stays as
// it was and nothing is left beside it. Other programs are stood in for by handles of their own,
// which Windows treats alike. Needs no Qt: scripts/windows win32 runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/FileIO.h"
#include "platform/data/NativeFile.h"
#include "platform/data/Value.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

#include <windows.h>

#include "platform/win32/windows/WideText.h"

namespace {

const char* const kDenied = "アクセスが許可されていません。";
const char* const kNotFound = "ファイルまたはフォルダーが見つかりません。";
const char* const kFolder = "ファイルではなくフォルダーです。";
const char* const kInUse = "他のプログラムがファイルを使用中です。";

// A handle another program would hold, closed when the case ends.
using Held = std::shared_ptr<void>;

namespace fs = std::filesystem;

// A UTF-8 path as the wide calls take it.
std::wstring Native(const std::string& utf8) { return win32::Utf8ToWide(utf8); }
std::string Utf8(const std::wstring& wide) { return win32::WideToUtf8(wide); }

Held Hold(const std::string& path, DWORD access, DWORD share) {
    const HANDLE h = ::CreateFileW(Native(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
    return Held(h, [](HANDLE x) { ::CloseHandle(x); });
}

void WriteFile(const std::string& path, const std::string& bytes) {
    const HANDLE h = ::CreateFileW(Native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    ::CloseHandle(h);
}

std::string ReadFile(const std::string& path) {
    const HANDLE h = ::CreateFileW(Native(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string all;
    char chunk[65536];
    DWORD n = 0;
    while (::ReadFile(h, chunk, sizeof chunk, &n, nullptr) && n > 0) all.append(chunk, n);
    ::CloseHandle(h);
    return all;
}

// A folder of its own per test, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        static int serial = 0;
        path_ = fs::path(Native(data::native::TemporaryFolder())) /
                ("quillan-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++));
        fs::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(path_, ignored);
    }
    std::string Path() const { return Utf8(path_.wstring()); }

private:
    fs::path path_;
};

std::string Loaded(const std::string& path) {
    try {
        data::BlobContent::FromFile(path);
    } catch (const EFOpenError& e) {
        return e.Message();
    }
    return "loaded";
}

std::string Saved(const std::string& path, const std::string& bytes, const std::function<Held()>& meanwhile = {}) {
    Held held;
    try {
        data::ReplacingFile file(path);
        file.Write(bytes.data(), bytes.size());
        if (meanwhile) held = meanwhile();
        file.Commit();
    } catch (const EFCreateError& e) {
        return e.Message();
    }
    return "saved";
}

class NativeFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }
    // The names in the folder, hidden ones too, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(Native(dir.Path()))))
            names.push_back(Utf8(entry.path().filename().wstring()));
        std::sort(names.begin(), names.end());
        return names;
    }
    TemporaryFolder dir;
};

TEST_F(NativeFileTest, ALoadIsRefusedWhileAnotherProgramWritesOrLocksTheFile) {
    WriteFile(Path("data.bin"), "abc");
    ASSERT_TRUE(fs::create_directory(fs::path(Native(Path("folder")))));
    struct Case {
        const char* what;
        std::string file;
        std::function<Held()> other;
        std::string reason;  // empty: it loads
    };
    const Case cases[] = {
        {"nobody else", "data.bin", [] { return Held(); }, ""},
        {"another reader", "data.bin", [&] { return Hold(Path("data.bin"), GENERIC_READ, FILE_SHARE_READ); }, ""},
        {"a writer", "data.bin",
         [&] { return Hold(Path("data.bin"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE); }, kInUse},
        {"a locked range", "data.bin",
         [&] {
             Held h = Hold(Path("data.bin"), GENERIC_READ, FILE_SHARE_READ);
             OVERLAPPED at{};
             EXPECT_TRUE(::LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
             return h;
         },
         kInUse},
        {"a missing file", "missing.bin", [] { return Held(); }, kNotFound},
        {"a folder", "folder", [] { return Held(); }, kFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Held other = c.other();
        const std::string expected =
            c.reason.empty() ? "loaded" : "ファイル '" + Path(c.file) + "' を開けません。\n" + c.reason;
        EXPECT_EQ(Loaded(Path(c.file)), win32::Utf8ToAnsi(expected));
    }
}

TEST_F(NativeFileTest, AFailedSaveNamesTheStepAndKeepsTheOldFile) {
    WriteFile(Path("old.txt"), "old");
    WriteFile(Path("readonly.txt"), "old");
    ASSERT_TRUE(::SetFileAttributesW(Native(Path("readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(fs::create_directory(fs::path(Native(Path("folder")))));
    struct Case {
        const char* what;
        std::string file;
        std::function<Held()> before, meanwhile;
        std::string expected;
    };
    auto create = [&](const std::string& name, const char* reason) {
        return "ファイル '" + Path(name) + "' を作成できません。\n" + reason;
    };
    const Case cases[] = {
        {"a read-only file", "readonly.txt", {}, {}, create("readonly.txt", kDenied)},
        {"a folder", "folder", {}, {}, create("folder", kFolder)},
        {"a folder that does not exist", "nowhere/new.txt", {}, {}, create("nowhere/new.txt", kNotFound)},
        {"a file another program has open", "old.txt",
         [&] { return Hold(Path("old.txt"), GENERIC_READ, FILE_SHARE_READ); }, {}, create("old.txt", kInUse)},
        {"a file another program opens before it is replaced", "old.txt", {},
         [&] { return Hold(Path("old.txt"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE); },
         "ファイル '" + Path("old.txt") + "' への書き込みを完了できません。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Held before = c.before ? c.before() : Held();
        // Messages are in the ANSI code page, as every text of the program's exceptions.
        const std::string message = win32::AnsiToUtf8(Saved(Path(c.file), "new", c.meanwhile));
        EXPECT_EQ(message.substr(0, c.expected.size()), c.expected) << message;
    }
    EXPECT_EQ(ReadFile(Path("old.txt")), "old");
    EXPECT_EQ(ReadFile(Path("readonly.txt")), "old");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "old.txt", "readonly.txt"})) << "nothing is left beside them";
}

TEST_F(NativeFileTest, ALargeFileGoesThroughAPrivateFileAndBackByteForByte) {
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) % 251);
    WriteFile(Path("大きい.bin"), bytes);
    {
        const auto content = data::BlobContent::FromFile(Path("大きい.bin"));
        ASSERT_EQ(content->Size(), static_cast<std::int64_t>(bytes.size()));
        data::ReplacingFile out(Path("写し.bin"));
        std::string chunk(data::BlobContent::kChunkSize, '\0');
        for (std::int64_t at = 0; at < content->Size();) {
            const std::size_t n = content->Read(at, chunk.data(), chunk.size());
            out.Write(chunk.data(), n);
            at += static_cast<std::int64_t>(n);
        }
        out.Commit();
    }
    EXPECT_TRUE(ReadFile(Path("写し.bin")) == bytes);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"写し.bin", "大きい.bin"}));
    // The private file went with its content.
    for (const auto& entry : fs::directory_iterator(fs::path(Native(data::native::TemporaryFolder()))))
        EXPECT_NE(entry.path().filename().wstring().rfind(L"quillan-blob-", 0), 0u);
}

}  // namespace
