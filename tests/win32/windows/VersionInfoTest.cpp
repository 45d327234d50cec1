#include "platform/win32/VersionInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ProgramBeside.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/ProgramFile.h"
#include "win32/VersionBlock.h"

using namespace win32;

namespace {

// A string value as UTF-8, or nothing when the block has no such entry.
std::optional<std::string> Query(const std::vector<unsigned char>& block, const std::string& path) {
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), path.c_str(), &value, &length) == 0) return std::nullopt;
    return AnsiToUtf8(static_cast<const char*>(value));
}

TEST(VersionInfo, ReadsTheResourceThatWindresCompiledIntoTheProgram) {
    const std::vector<unsigned char> block = ReadVersionBlock(GetProgramFileName());
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(Translations(block), (std::vector<std::uint32_t>{0x03A40411u}));
    const std::string table = "\\StringFileInfo\\041103A4\\";
    struct Entry {
        const char* key;
        const char* value;
    };
    const Entry entries[] = {
        {"FileVersion", "1.2.0.0"},
        {"ProductVersion", "1.0.0.0"},
        {"CompanyName", "株式会社HALDREN"},
        {"ProductName", "HALDREN クイラン！～ QUILLAN! ～"},
        {"FileDescription", "Oracle 限定 BLOB も登録できるDBメンテナンスツール"},
        {"InternalName", ""},
    };
    for (const Entry& e : entries) EXPECT_EQ(Query(block, table + e.key), e.value) << e.key;
    EXPECT_EQ(Query(block, table + "NoSuchKey"), std::nullopt);
}

TEST(VersionInfo, KeepsEveryTableAndTheOrderOfTheTranslations) {
    const std::vector<unsigned char> block =
        ReadVersionBlock(ProgramBeside("VersionFixtureAlternate.exe"));
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(Translations(block), (std::vector<std::uint32_t>{0x03A40411u, 0x04E40409u}));
    EXPECT_EQ(Query(block, "\\StringFileInfo\\041103A4\\FileVersion"), "3.4.5.67");
    EXPECT_EQ(Query(block, "\\StringFileInfo\\041103A4\\CompanyName"), "  株式会社テスト\t");
    EXPECT_EQ(Query(block, "\\StringFileInfo\\041103A4\\ProductName"), "　試験プログラム　");
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\FileVersion"), "9.9.9.9");
}

TEST(VersionInfo, SaysWhenAFileHasNoTranslationNoResourceOrIsNotThere) {
    const std::vector<unsigned char> block =
        ReadVersionBlock(ProgramBeside("VersionFixtureNoTranslation.exe"));
    ASSERT_FALSE(block.empty());
    EXPECT_TRUE(Translations(block).empty());
    EXPECT_EQ(Query(block, "\\StringFileInfo\\041103A4\\ProductName"), "No translation");

    DWORD handle = 0;
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(ProgramBeside("mutex_probe.exe").c_str(), &handle), 0u);
    EXPECT_NE(GetLastError(), 0u);
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(ProgramBeside("no such program.exe").c_str(), &handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
