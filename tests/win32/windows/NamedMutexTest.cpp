#include <gtest/gtest.h>
#include <process.h>

#include <string>
#include <thread>
#include <utility>

#include "SecondProcess.h"
#include "platform/win32/NamedMutex.h"

namespace {

std::string UniqueName(const std::string& stem) {
    return "quillan-test-" + stem + "-" + std::to_string(::_getpid());
}

// Closes a handle at the end of a scope.
struct Handle {
    win32::HANDLE h;
    explicit Handle(win32::HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h != nullptr) win32::CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

TEST(NamedMutex, ASecondProcessOfTheSessionFindsTheFirstOnesMutexAndGetsItOnlyAfterTheRelease) {
    const std::string name = UniqueName("second");
    win32::SetLastError(99);
    Handle mine(win32::CreateMutexA(nullptr, 1, name.c_str()));
    ASSERT_NE(mine.h, nullptr);
    EXPECT_EQ(win32::GetLastError(), 0u);

    SecondProcess other("mutex_probe.exe");
    EXPECT_EQ(other.Ask("create " + name), "1 183");  // ERROR_ALREADY_EXISTS, not owned
    EXPECT_EQ(other.Ask("wait 0"), "258");            // WAIT_TIMEOUT
    EXPECT_EQ(other.Ask("release"), "0 288");         // ERROR_NOT_OWNER
    // A plain name is the logon session's own.
    EXPECT_EQ(other.Ask("open Local\\" + name), "1 0");

    ASSERT_NE(win32::ReleaseMutex(mine.h), 0);
    EXPECT_EQ(other.Ask("wait 0"), "0");
    EXPECT_EQ(other.Ask("release"), "1 0");
}

TEST(NamedMutex, AnOwnerThatEndsWithoutReleasingLeavesTheMutexAbandonedToTheNext) {
    const std::string name = UniqueName("abandoned");
    SecondProcess other("mutex_probe.exe");
    ASSERT_EQ(other.Ask("create " + name), "1 0");
    Handle mine(win32::OpenMutexA(win32::SYNCHRONIZE, 0, name.c_str()));
    ASSERT_NE(mine.h, nullptr);
    EXPECT_EQ(win32::WaitForSingleObject(mine.h, 0), win32::WAIT_TIMEOUT);
    other.End();
    EXPECT_EQ(win32::WaitForSingleObject(mine.h, 5000), win32::WAIT_ABANDONED);
    EXPECT_NE(win32::ReleaseMutex(mine.h), 0);
}

TEST(NamedMutex, LivesWhileAHandleIsOpenAndOnlyItsOwningThreadReleasesIt) {
    const std::string name = UniqueName("handles");
    {
        Handle mine(win32::CreateMutexA(nullptr, 1, name.c_str()));
        ASSERT_NE(mine.h, nullptr);
        std::pair<win32::BOOL, win32::DWORD> fromThread{};
        std::thread([&] {
            fromThread.first = win32::ReleaseMutex(mine.h);
            fromThread.second = win32::GetLastError();
        }).join();
        EXPECT_EQ(fromThread, std::make_pair(win32::BOOL{0}, win32::ERROR_NOT_OWNER));
        EXPECT_NE(win32::ReleaseMutex(mine.h), 0);
    }
    SecondProcess other("mutex_probe.exe");
    EXPECT_EQ(other.Ask("open " + name), "0 2");  // ERROR_FILE_NOT_FOUND: the name is gone

    win32::SetLastError(0);
    Handle unnamed(win32::CreateMutexA(nullptr, 0, ""));
    EXPECT_NE(unnamed.h, nullptr);
    EXPECT_EQ(win32::GetLastError(), 0u);
    win32::SECURITY_ATTRIBUTES inherit{sizeof(win32::SECURITY_ATTRIBUTES), 0, 1};
    Handle inherited(win32::CreateMutexA(&inherit, 0, nullptr));
    win32::DWORD flags = 0;
    ASSERT_NE(win32::GetHandleInformation(inherited.h, &flags), 0);
    EXPECT_EQ(flags, win32::HANDLE_FLAG_INHERIT);
}

}  // namespace
