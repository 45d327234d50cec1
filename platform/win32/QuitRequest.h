#pragma once
// The quit request of the calling thread's message loop (PostQuitMessage).

namespace win32 {

// Asks the calling thread's event loop to end with `exitCode`. The request waits in the thread's
// queue like any posted message: a loop that is running ends when it reaches it, a loop started
// later ends at once. A thread without an event queue (no application object yet) has nothing to
// ask, and the call does nothing.
//
// On Windows this is the system's own call: WM_QUIT waits in the thread's message queue (made for
// it if need be), and Qt's event dispatcher answers it with QCoreApplication::quit(), so the
// application's loop ends with exit code 0 whatever the code and whichever thread posted it. The
// program posts it only from its main thread, with 0.
void PostQuitMessage(int exitCode);

}  // namespace win32
