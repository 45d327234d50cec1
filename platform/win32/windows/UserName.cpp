#include "platform/win32/UserName.h"

#include "platform/win32/Common.h"
#include "platform/win32/windows/TestOverride.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>

namespace win32 {

namespace {

// Engaged while a ScopedUserName lives; the inner optional is the name it reports.
windows::TestOverride<std::optional<std::string>>& Override() {
    static windows::TestOverride<std::optional<std::string>> instance;
    return instance;
}

}  // namespace

BOOL GetUserNameA(char* buffer, DWORD* size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (const auto given = Override().Get()) return detail::CopyUserName(*given, buffer, size);
    ::DWORD capacity = *size;
    const BOOL ok = ::GetUserNameA(buffer, &capacity);
    *size = static_cast<DWORD>(capacity);
    return ok;
}

ScopedUserName::ScopedUserName(std::optional<std::string> name) {
    std::optional<std::optional<std::string>> previous = Override().Exchange(std::move(name));
    hadOverride_ = previous.has_value();
    if (previous) previous_ = std::move(*previous);
}

ScopedUserName::~ScopedUserName() {
    Override().Exchange(hadOverride_ ? std::optional(std::move(previous_)) : std::nullopt);
}

}  // namespace win32
