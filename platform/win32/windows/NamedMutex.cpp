#include "platform/win32/NamedMutex.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>

// The kernel's own mutexes. A plain name lives in the namespace of the caller's logon session
// ("Local\"), so every process that the same user starts in that session finds it.

namespace win32 {

namespace {

::HANDLE Native(HANDLE handle) { return reinterpret_cast<::HANDLE>(handle); }
HANDLE Ours(::HANDLE handle) { return reinterpret_cast<HANDLE>(handle); }

// An empty name asks for a mutex nobody else can open, as a null one does.
LPCSTR NameOrNull(LPCSTR name) { return name != nullptr && name[0] != '\0' ? name : nullptr; }

}  // namespace

HANDLE CreateMutexA(const SECURITY_ATTRIBUTES* lpMutexAttributes, BOOL bInitialOwner, LPCSTR name) {
    // Only the session's default security is offered, as on Linux.
    if (lpMutexAttributes != nullptr && lpMutexAttributes->lpSecurityDescriptor != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = lpMutexAttributes != nullptr && lpMutexAttributes->bInheritHandle;
    return Ours(::CreateMutexA(lpMutexAttributes != nullptr ? &attributes : nullptr, bInitialOwner,
                               NameOrNull(name)));
}

HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR name) {
    return Ours(::OpenMutexA(dwDesiredAccess, bInheritHandle, name));
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return ::WaitForSingleObject(Native(hHandle), dwMilliseconds);
}

BOOL ReleaseMutex(HANDLE hMutex) { return ::ReleaseMutex(Native(hMutex)); }

BOOL CloseHandle(HANDLE hObject) { return ::CloseHandle(Native(hObject)); }

BOOL GetHandleInformation(HANDLE hObject, DWORD* lpdwFlags) {
    ::DWORD flags = 0;
    const BOOL ok = ::GetHandleInformation(Native(hObject), &flags);
    if (ok && lpdwFlags != nullptr) *lpdwFlags = static_cast<DWORD>(flags);
    return ok;
}

}  // namespace win32
