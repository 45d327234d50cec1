// The folder a save of many files writes into: a file appears whole under its name or not at all,
// a name that exists is replaced only when asked, and nothing is left or written beside it. Needs
// no Qt: on Windows scripts/windows win32 runs it too.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bulk/TargetFolder.h"
#include "platform/data/NativeFile.h"

namespace {

namespace fs = std::filesystem;

// Paths are UTF-8, as the unit takes them, on both systems.
fs::path Native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string Utf8(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::string Contents(const std::string& path) {
    std::ifstream f(Native(path), std::ios::binary);
    return f ? std::string(std::istreambuf_iterator<char>(f), {}) : "<missing>";
}

class TargetFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test runs in its own process, and the debug and sanitizer suites run side by side:
        // the folder's name must not repeat across processes.
        root = Native(data::native::TemporaryFolder()) /
               ("quillan-folder-test-" + std::to_string(std::random_device{}()));
        fs::remove_all(root);
        fs::create_directories(root / "out");
        folder = Utf8(root / "out");
        ASSERT_EQ(target->Open(folder), 0);
    }
    // The folder is let go first: Windows keeps a folder held for a save from being removed.
    void TearDown() override {
        target.reset();
        fs::remove_all(root);
    }

    // Writes `bytes` into a new hidden file and places it as `name`; the system's code.
    int Save(const std::string& name, const std::string& bytes, bool replace) {
        bulk::TargetFolder::Part part;
        if (const int err = target->Create(part)) return err;
        EXPECT_EQ(data::native::Write(part.file, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(target->Finish(part), 0);
        const int err = target->Place(part, name, replace);
        if (err) target->Discard(part);
        return err;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Native(folder))) names.push_back(Utf8(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    std::string folder;
    std::unique_ptr<bulk::TargetFolder> target = std::make_unique<bulk::TargetFolder>();
};

TEST_F(TargetFolderTest, AFileAppearsWholeUnderItsNameAndAnExistingOneOnlyWhenAsked) {
    const std::string name = "報告書.pdf";
    EXPECT_FALSE(target->Exists(name));
    ASSERT_EQ(Save(name, "first", false), 0);
    EXPECT_TRUE(target->Exists(name));
    EXPECT_EQ(Contents(folder + "/" + name), "first");

    EXPECT_NE(Save(name, "second", false), 0) << "a name that appeared meanwhile stays as it was";
    EXPECT_EQ(Contents(folder + "/" + name), "first");
    ASSERT_EQ(Save(name, "third", true), 0);
    EXPECT_EQ(Contents(folder + "/" + name), "third");
    EXPECT_EQ(Entries(), std::vector<std::string>{name}) << "no hidden file is left";
}

TEST_F(TargetFolderTest, ADiscardedFileLeavesNothingAndAFolderThatIsNoneIsRefused) {
    bulk::TargetFolder::Part part;
    ASSERT_EQ(target->Create(part), 0);
    ASSERT_EQ(data::native::Write(part.file, "abc", 3), 0);
    target->Discard(part);
    EXPECT_TRUE(Entries().empty());

    bulk::TargetFolder missing;
    EXPECT_NE(missing.Open(Utf8(root / "nowhere")), 0);
    std::ofstream(root / "plain.txt") << "x";
    bulk::TargetFolder notAFolder;
    EXPECT_NE(notAFolder.Open(Utf8(root / "plain.txt")), 0);
}

}  // namespace
