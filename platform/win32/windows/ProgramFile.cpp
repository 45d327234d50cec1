#include "platform/win32/ProgramFile.h"

#include <optional>

#include "platform/win32/windows/TestOverride.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>

namespace win32 {

namespace {

windows::TestOverride<std::string>& Override() {
    static windows::TestOverride<std::string> instance;
    return instance;
}

}  // namespace

std::string GetProgramFileName() {
    if (std::optional<std::string> given = Override().Get()) return *given;
    // A path may exceed MAX_PATH; the call says so by filling the whole buffer.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const ::DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<::DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

ScopedProgramFileName::ScopedProgramFileName(std::string path) {
    std::optional<std::string> previous = Override().Exchange(std::move(path));
    hadOverride_ = previous.has_value();
    if (previous) previous_ = std::move(*previous);
}

ScopedProgramFileName::~ScopedProgramFileName() {
    Override().Exchange(hadOverride_ ? std::optional(std::move(previous_)) : std::nullopt);
}

}  // namespace win32
