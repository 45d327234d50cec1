#include "platform/win32/LocalTime.h"

#include <optional>

#include "platform/win32/windows/TestOverride.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>

namespace win32 {

namespace {

windows::TestOverride<SYSTEMTIME>& FixedClock() {
    static windows::TestOverride<SYSTEMTIME> instance;
    return instance;
}

}  // namespace

void GetLocalTime(SYSTEMTIME* time) noexcept {
    if (time == nullptr) return;
    if (const std::optional<SYSTEMTIME> fixed = FixedClock().Get()) {
        *time = *fixed;
        return;
    }
    ::SYSTEMTIME now{};
    ::GetLocalTime(&now);
    *time = SYSTEMTIME{now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
                       now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
}

ScopedLocalTime::ScopedLocalTime(const SYSTEMTIME& fixed) {
    const std::optional<SYSTEMTIME> previous = FixedClock().Exchange(fixed);
    hadFixed_ = previous.has_value();
    previous_ = previous.value_or(SYSTEMTIME{});
}

ScopedLocalTime::~ScopedLocalTime() {
    FixedClock().Exchange(hadFixed_ ? std::optional(previous_) : std::nullopt);
}

}  // namespace win32
