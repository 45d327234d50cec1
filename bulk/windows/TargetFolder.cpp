// The folder of a save run on Windows. The folder is held open without delete sharing for the
// whole run, so neither it nor a folder above it can be renamed, removed or swapped for a link
// meanwhile, and its path is the one the system resolved from that handle. Each file is a single
// name in it (never a path: a separator or a drive is refused), created new without following a
// reparse point (CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT), and put in place by MoveFileExW, which
// replaces a link of that name and never what it points to.
#include "bulk/TargetFolder.h"

#include <atomic>
#include <string>

// After our headers: <windows.h> defines macros that clash with some of their names.
#include <windows.h>

#include "platform/win32/windows/WideText.h"

namespace bulk {

namespace {

std::atomic<unsigned> gSerial{0};

HANDLE H(std::intptr_t h) noexcept { return reinterpret_cast<HANDLE>(h); }
std::intptr_t N(HANDLE h) noexcept { return reinterpret_cast<std::intptr_t>(h); }
int LastError() noexcept { return static_cast<int>(::GetLastError()); }

std::wstring Wide(const std::string& utf8) { return win32::Utf8ToWide(utf8); }

bool IsSingleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

TargetFolder::~TargetFolder() {
    if (folder_ != -1) ::CloseHandle(H(folder_));
}

int TargetFolder::Open(const std::string& folder) {
    const HANDLE handle = ::CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    folder_ = N(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return LastError();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED);
        if (n == 0) return LastError();
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n + 1);
    }
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                            nullptr, nullptr);
    path_.assign(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), path_.data(), bytes, nullptr, nullptr);
    return 0;
}

bool TargetFolder::Exists(const std::string& name) const {
    if (!IsSingleName(name)) return false;
    if (::GetFileAttributesW(Wide(path_ + '\\' + name).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD err = ::GetLastError();
    return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
}

int TargetFolder::Create(Part& part) {
    for (int attempt = 0;; ++attempt) {
        const std::string hidden =
            ".quillan-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(gSerial++) + ".part";
        const HANDLE file =
            ::CreateFileW(Wide(path_ + '\\' + hidden).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            part.name = hidden;
            part.file = N(file);
            return 0;
        }
        const int err = LastError();
        if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100) return err;
    }
}

int TargetFolder::Finish(Part& part) {
    const HANDLE file = H(part.file);
    part.file = -1;
    int err = ::FlushFileBuffers(file) ? 0 : LastError();
    if (!::CloseHandle(file) && err == 0) err = LastError();
    return err;
}

int TargetFolder::Place(const Part& part, const std::string& name, bool replace) {
    if (!IsSingleName(name)) return ERROR_INVALID_NAME;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    const bool moved =
        ::MoveFileExW(Wide(path_ + '\\' + part.name).c_str(), Wide(path_ + '\\' + name).c_str(), flags);
    return moved ? 0 : LastError();
}

void TargetFolder::Discard(Part& part) {
    if (part.file != -1) ::CloseHandle(H(part.file));
    part.file = -1;
    if (!part.name.empty()) ::DeleteFileW(Wide(path_ + '\\' + part.name).c_str());
}

}  // namespace bulk
