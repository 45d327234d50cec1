#include "platform/win32/SystemMessage.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>

namespace win32 {

// The system's own text, in the language of the user's Windows.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     char* buffer, DWORD size, va_list* arguments) {
    if (flags != FORMAT_MESSAGE_FROM_SYSTEM || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ::FormatMessageA(flags | FORMAT_MESSAGE_IGNORE_INSERTS, source, messageId, languageId,
                            buffer, size, arguments);
}

}  // namespace win32
