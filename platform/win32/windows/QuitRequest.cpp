#include "platform/win32/QuitRequest.h"

#include <windows.h>

namespace win32 {

// WM_QUIT in the calling thread's queue; Qt's event dispatcher ends the loop when it reaches it.
void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

}  // namespace win32
