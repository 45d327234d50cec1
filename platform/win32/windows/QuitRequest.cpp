#include "platform/win32/QuitRequest.h"

#include <windows.h>

namespace win32 {

// WM_QUIT in the calling thread's queue; Qt's event dispatcher quits the application when it
// reaches it (QuitRequest.h).
void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

}  // namespace win32
