#include "platform/win32/VersionInfo.h"

// After our headers: <windows.h> defines the same constants as macros of the same values.
#include <windows.h>
#include <winver.h>

// The VERSIONINFO resource that windres compiled into the program file (VersionResource.h).

namespace win32 {

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
    ::DWORD zero = 0;
    const ::DWORD size = ::GetFileVersionInfoSizeA(fileName, &zero);
    if (handle != nullptr) *handle = 0;
    return static_cast<DWORD>(size);
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data) {
    return ::GetFileVersionInfoA(fileName, handle, size, data);
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length) {
    if (length != nullptr) *length = 0;
    if (buffer != nullptr) *buffer = nullptr;
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        return 0;
    }
    return ::VerQueryValueA(block, subBlock, buffer, length);
}

}  // namespace win32
