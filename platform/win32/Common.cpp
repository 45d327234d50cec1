#include "platform/win32/Common.h"

#include <cstring>

namespace win32 {

std::u16string AnsiToUtf16(std::string_view ansi) { return detail::ToUtf16(ansi, GetACP()); }

std::string Utf16ToAnsi(std::u16string_view wide) { return detail::FromUtf16(wide, GetACP()); }

std::string Utf8ToAnsi(std::string_view utf8) {
    if (GetACP() == CP_UTF8) return std::string(utf8);
    return detail::FromUtf16(detail::ToUtf16(utf8, CP_UTF8), GetACP());
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (GetACP() == CP_UTF8) return std::string(ansi);
    return detail::FromUtf16(detail::ToUtf16(ansi, GetACP()), CP_UTF8);
}

BOOL detail::CopyUserName(const std::optional<std::string>& utf8, char* buffer, DWORD* size) {
    if (!utf8) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    const std::string name = Utf8ToAnsi(*utf8);
    const auto needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return 1;
}

}  // namespace win32
