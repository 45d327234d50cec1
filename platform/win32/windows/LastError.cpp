#include "platform/win32/LastError.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>

namespace win32 {

DWORD GetLastError() noexcept { return ::GetLastError(); }
void SetLastError(DWORD code) noexcept { ::SetLastError(code); }

}  // namespace win32
