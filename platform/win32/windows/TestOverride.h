#pragma once
// A value that tests put in place of what the system reports, for the lifetime of a Scoped...
// object; the Windows implementations share it.

#include <mutex>
#include <optional>
#include <utility>

namespace win32::windows {

template <typename T>
class TestOverride {
public:
    // The value in force, or nothing when no test has set one.
    std::optional<T> Get() {
        std::lock_guard guard(lock_);
        return value_;
    }

    // Puts `value` in force (nothing: no override) and returns what was in force before.
    std::optional<T> Exchange(std::optional<T> value) {
        std::lock_guard guard(lock_);
        return std::exchange(value_, std::move(value));
    }

private:
    std::mutex lock_;
    std::optional<T> value_;
};

}  // namespace win32::windows
