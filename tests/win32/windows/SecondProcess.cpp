#include "SecondProcess.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "ProgramBeside.h"

struct SecondProcess::Pipes {
    HANDLE toChild = nullptr;
    HANDLE fromChild = nullptr;
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;

    std::string ReadLine() {
        std::string line;
        char c = 0;
        DWORD read = 0;
        while (::ReadFile(fromChild, &c, 1, &read, nullptr) && read == 1 && c != '\n') {
            if (c != '\r') line.push_back(c);
        }
        return line;
    }
};

SecondProcess::SecondProcess(const std::string& program) : pipes_(std::make_unique<Pipes>()) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    ::CreatePipe(&childIn, &pipes_->toChild, &inheritable, 0);
    ::CreatePipe(&pipes_->fromChild, &childOut, &inheritable, 0);
    ::SetHandleInformation(pipes_->toChild, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(pipes_->fromChild, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string command(1, '"');
    command.append(ProgramBeside(program)).push_back('"');
    pipes_->started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                       nullptr, &startup, &pipes_->process);
    ::CloseHandle(childIn);
    ::CloseHandle(childOut);
    EXPECT_TRUE(pipes_->started) << command << ": " << ::GetLastError();
    if (pipes_->started) {
        EXPECT_EQ(pipes_->ReadLine(), "ready");
    }
}

SecondProcess::~SecondProcess() {
    End();
    ::CloseHandle(pipes_->fromChild);
}

std::string SecondProcess::Ask(const std::string& question) {
    const std::string line = question + "\n";
    DWORD written = 0;
    ::WriteFile(pipes_->toChild, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return pipes_->ReadLine();
}

void SecondProcess::End() {
    if (pipes_->toChild != nullptr) ::CloseHandle(std::exchange(pipes_->toChild, nullptr));
    if (pipes_->started) {
        ::WaitForSingleObject(pipes_->process.hProcess, 30000);
        ::CloseHandle(pipes_->process.hProcess);
        ::CloseHandle(pipes_->process.hThread);
        pipes_->started = FALSE;
    }
}
