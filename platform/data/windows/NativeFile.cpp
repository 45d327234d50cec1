// The data layer's file calls on Win32 handles. Paths come in UTF-8 and go to the wide (W) calls,
// so a name the ANSI code page cannot hold still reaches its file.
#include "platform/data/NativeFile.h"

#include <atomic>
#include <string>
#include <utility>

#include "platform/data/FileIO.h"

// After our headers: <windows.h> defines macros that clash with some of their names.
#include <windows.h>

#include "platform/win32/windows/WideText.h"

namespace data {

namespace {

HANDLE H(native::Handle h) noexcept { return reinterpret_cast<HANDLE>(h); }
native::Handle N(HANDLE h) noexcept { return reinterpret_cast<native::Handle>(h); }
int LastError() noexcept { return static_cast<int>(::GetLastError()); }

std::wstring Wide(const std::string& utf8) { return win32::Utf8ToWide(utf8); }

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

OVERLAPPED At(std::int64_t offset) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// One call moves at most this much: ReadFile and WriteFile count in 32 bits.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

DWORD PerCall(std::size_t length) noexcept { return static_cast<DWORD>(length < kMostPerCall ? length : kMostPerCall); }

// Codes this MinGW's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;     // ERROR_DISK_QUOTA_EXCEEDED
constexpr DWORD kDirectoryNotSupported = 336;  // kDirectoryNotSupported: a folder, not a file

// A unique number per temporary name in this process.
std::atomic<unsigned> gSerial{0};

}  // namespace

namespace native {

File::~File() {
    if (handle_ != kNoFile) ::CloseHandle(H(handle_));
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ != kNoFile) ::CloseHandle(H(handle_));
        handle_ = other.release();
    }
    return *this;
}

int File::Close() noexcept {
    const Handle h = release();
    return h != kNoFile && !::CloseHandle(H(h)) ? LastError() : 0;
}

Reason ReasonOf(int err) noexcept {
    switch (static_cast<DWORD>(err)) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded:
            return Reason::NoSpace;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return Reason::Denied;
        case ERROR_WRITE_PROTECT:
            return Reason::ReadOnlyFileSystem;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return Reason::NotFound;
        case kDirectoryNotSupported:
            return Reason::IsFolder;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return Reason::Busy;
        case ERROR_DIRECTORY:
            return Reason::NotFolder;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return Reason::NameTooLong;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_IO_DEVICE:
            return Reason::DiskError;
        case ERROR_FILE_TOO_LARGE:
            return Reason::TooBig;
        case ERROR_TOO_MANY_OPEN_FILES:
            return Reason::TooManyOpen;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return Reason::NoMemory;
        default:
            return Reason::Other;
    }
}

// The system's own text in the language of the user's Windows, without its line end.
std::string SystemText(int err) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text != nullptr ? text : L"", length);
    ::LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
    return Utf8(wide);
}

int FolderError() noexcept { return kDirectoryNotSupported; }
int BusyError() noexcept { return ERROR_SHARING_VIOLATION; }

int OpenToLoad(const std::string& path, File& file, std::int64_t& size) {
    const std::wstring name = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return kDirectoryNotSupported;
    // Shared for reading only: a program that has the file open for writing makes the open fail
    // with a sharing violation, and none can open it for writing while it is loaded.
    File opened(N(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)));
    if (opened.get() == kNoFile) return LastError();
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(H(opened.get()), &bytes)) return LastError();
    // A range that another program has locked (LockFileEx) makes the load fail too. Ours is held
    // until the file is closed: it keeps only others out.
    OVERLAPPED whole{};
    if (!::LockFileEx(H(opened.get()), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &whole))
        return ERROR_LOCK_VIOLATION;
    size = bytes.QuadPart;
    file = std::move(opened);
    return 0;
}

std::string TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    std::wstring folder(buffer, n > 0 && n < MAX_PATH + 2 ? n : 0);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder.empty() ? std::string(".") : Utf8(folder);
}

int CreatePrivateTemporary(const std::string& folder, File& file) {
    // Shared with no one, marked temporary (kept in the cache where it fits) and deleted by the
    // system when its last handle closes, whatever ends the program.
    for (int attempt = 0;; ++attempt) {
        const std::string name = folder + "\\quillan-blob-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(gSerial++) + ".tmp";
        File created(N(::CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                     nullptr)));
        if (created.get() != kNoFile) {
            file = std::move(created);
            return 0;
        }
        const int err = LastError();
        if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100) return err;
    }
}

int Read(Handle file, char* buffer, std::size_t length, std::size_t& got) {
    DWORD n = 0;
    if (!::ReadFile(H(file), buffer, PerCall(length), &n, nullptr)) return LastError();
    got = n;
    return 0;
}

int ReadAt(Handle file, char* buffer, std::size_t length, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < length) {
        OVERLAPPED at = At(offset + static_cast<std::int64_t>(got));
        DWORD n = 0;
        if (!::ReadFile(H(file), buffer + got, PerCall(length - got), &n, &at)) {
            const int err = LastError();
            if (err == ERROR_HANDLE_EOF) break;
            return err;
        }
        if (n == 0) break;
        got += n;
    }
    return 0;
}

int Write(Handle file, const char* data, std::size_t length) {
    while (length > 0) {
        DWORD n = 0;
        if (!::WriteFile(H(file), data, PerCall(length), &n, nullptr)) return LastError();
        data += n;
        length -= n;
    }
    return 0;
}

int WriteAt(Handle file, const char* data, std::size_t length, std::int64_t offset) {
    while (length > 0) {
        OVERLAPPED at = At(offset);
        DWORD n = 0;
        if (!::WriteFile(H(file), data, PerCall(length), &n, &at)) return LastError();
        data += n;
        offset += n;
        length -= n;
    }
    return 0;
}

// Windows has no call that copies between two open files: the caller's loop does it.
std::int64_t SystemCopy(Handle, Handle, std::int64_t, std::size_t) noexcept { return 0; }

std::string FileIdentity(const std::string& path) {
    File opened(N(::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (opened.get() == kNoFile || !::GetFileInformationByHandle(H(opened.get()), &info)) return {};
    const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

}  // namespace native

namespace {

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = LastSeparator(path);
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the file an open handle names, links resolved ("\\?\C:\..." form, which the wide
// calls take as it is).
std::string FinalPath(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return Utf8(path);
        }
        path.resize(n + 1);
    }
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)), target_(path_) {
    const std::wstring name = Wide(path_);
    // What is there now, reached through any link: nothing, a folder, a device or a file.
    native::File existing(N(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    DWORD attributes = 0;
    if (existing.get() != native::kNoFile) {
        const DWORD type = ::GetFileType(H(existing.get()));
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(H(existing.get()), &info);
        if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            RaiseFileError(FileStep::Create, path_, kDirectoryNotSupported);
        if (!known) {
            // A device or a pipe is written into as it is.
            existing = native::File();
            file_ = N(::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file_ == native::kNoFile) RaiseFileError(FileStep::Create, path_, LastError());
            return;
        }
        attributes = info.dwFileAttributes;
        // Windows refuses to write a read-only file, also by replacing it.
        if (attributes & FILE_ATTRIBUTE_READONLY) RaiseFileError(FileStep::Create, path_, ERROR_ACCESS_DENIED);
        if (const std::string real = FinalPath(H(existing.get())); !real.empty()) target_ = real;
        existing = native::File();
        // Replacing goes through the folder, so the file's own protection (its read-only mark, its
        // access list) and another program's hold on it are checked here, as writing into it would.
        native::File probe(N(::CreateFileW(Wide(target_).c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (probe.get() == native::kNoFile) RaiseFileError(FileStep::Create, path_, LastError());
    }

    // A new name per attempt; CREATE_NEW makes a name taken in the meantime fail instead of sharing
    // it, and never follows a link of that name.
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    for (unsigned attempt = 0; file_ == native::kNoFile; ++attempt) {
        temporary_ = FolderOf(target_) + "\\." + NameOf(target_) + ".quillan-" +
                     std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(gSerial++);
        file_ = N(::CreateFileW(Wide(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | kept, nullptr));
        const int err = LastError();
        if (file_ == native::kNoFile && ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100)) {
            temporary_.clear();
            RaiseFileError(FileStep::Create, path_, err);
        }
    }
}

ReplacingFile::~ReplacingFile() {
    if (file_ != native::kNoFile) ::CloseHandle(H(file_));
    if (!temporary_.empty()) ::DeleteFileW(Wide(temporary_).c_str());
}

void ReplacingFile::Commit() {
    native::File file(std::exchange(file_, native::kNoFile));
    // Only a file of our own is flushed: devices and pipes have nothing to flush or refuse it.
    if (!temporary_.empty() && !::FlushFileBuffers(H(file.get()))) RaiseFileError(FileStep::Finish, path_, LastError());
    if (const int err = file.Close()) RaiseFileError(FileStep::Finish, path_, err);
    if (temporary_.empty()) return;
    if (!::MoveFileExW(Wide(temporary_).c_str(), Wide(target_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseFileError(FileStep::Finish, path_, LastError());
    temporary_.clear();
}

}  // namespace data
