// The user name, the program's own file and the system's error texts, as Windows gives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/ProgramFile.h"
#include "platform/win32/SystemMessage.h"
#include "platform/win32/UserName.h"

using namespace win32;

namespace {

TEST(UserName, IsTheLogonNameWithTheBufferRulesOfTheSystem) {
    DWORD size = 0;
    SetLastError(0);
    EXPECT_EQ(GetUserNameA(nullptr, &size), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(size, 1u);
    std::vector<char> buffer(size);
    ASSERT_NE(GetUserNameA(buffer.data(), &size), 0);
    EXPECT_EQ(size, std::string(buffer.data()).size() + 1);
    if (const char* logon = std::getenv("USERNAME")) {
        EXPECT_EQ(std::string(buffer.data()), logon);
    }
    {
        ScopedUserName given("試験");
        char small[8];
        DWORD smallSize = sizeof small;
        ASSERT_NE(GetUserNameA(small, &smallSize), 0);
        EXPECT_EQ(std::string(small), "\x8e\x8e\x8c\xb1");  // in code page 932
    }
}

TEST(ProgramFile, IsTheFullWindowsPathOfTheRunningExecutable) {
    const std::string path = GetProgramFileName();
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), ":\\") << path;
    EXPECT_EQ(path.substr(path.find_last_of('\\') + 1), "test_win32_windows.exe");
    {
        ScopedProgramFileName fixture("C:\\elsewhere\\QUILLAN.exe");
        EXPECT_EQ(GetProgramFileName(), "C:\\elsewhere\\QUILLAN.exe");
    }
    EXPECT_EQ(GetProgramFileName(), path);
}

TEST(SystemMessage, IsTheSystemsTextWithItsLineEndOrNothingForAnUnknownCode) {
    char buffer[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND,
                                        0, buffer, sizeof buffer, nullptr);
    ASSERT_GT(length, 2u);
    EXPECT_EQ(std::string(buffer, length).substr(length - 2), "\r\n");

    SetLastError(0);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x2FFFFFFF, 0, buffer,
                             sizeof buffer, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

}  // namespace
