#pragma once
// What the Linux and the Windows implementations share. Each system's CodePage.cpp provides the
// two conversions below; Common.cpp builds the public conversions of CodePage.h on them and keeps
// the buffer rules of GetUserNameA.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/CodePage.h"
#include "platform/win32/UserName.h"

namespace win32::detail {

// Bytes in `codePage` to UTF-16 and back, never failing (see CodePage.h for what replaces a byte
// or character that does not convert).
std::u16string ToUtf16(std::string_view bytes, UINT codePage);
std::string FromUtf16(std::u16string_view wide, UINT codePage);

// Copies `utf8` in the ANSI code page into `buffer` with GetUserNameA's rules (UserName.h); no
// name fails with ERROR_ACCESS_DENIED.
BOOL CopyUserName(const std::optional<std::string>& utf8, char* buffer, DWORD* size);

}  // namespace win32::detail
