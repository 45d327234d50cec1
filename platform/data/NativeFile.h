#pragma once
// The file calls beneath FileIO and BLOB contents, one implementation per system: NativeFile.cpp
// on POSIX descriptors, windows/NativeFile.cpp on Win32 handles. A file is held as an integer in
// both (a descriptor, or a HANDLE whose invalid value is -1 too); an error is the system's own
// code (errno, GetLastError), which FileErrorReason (FileIO.h) puts into Japanese. Paths are UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>

namespace data::native {

using Handle = std::intptr_t;
inline constexpr Handle kNoFile = -1;

// An open file, closed when it goes.
class File {
public:
    explicit File(Handle handle = kNoFile) noexcept : handle_(handle) {}
    ~File();
    File(File&& other) noexcept : handle_(other.release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    Handle get() const noexcept { return handle_; }
    Handle release() noexcept {
        const Handle h = handle_;
        handle_ = kNoFile;
        return h;
    }
    // Closes now; 0, or the code of a failed close (a write the system had deferred).
    int Close() noexcept;

private:
    Handle handle_;
};

// The failures a user is told about in words of our own; every other code gets the system's text.
enum class Reason {
    Other,
    NoSpace,
    Denied,
    ReadOnlyFileSystem,
    NotFound,
    IsFolder,
    Busy,
    NotFolder,
    NameTooLong,
    DiskError,
    TooBig,
    RunningProgram,
    TooManyOpen,
    NoMemory
};
Reason ReasonOf(int err) noexcept;
// The system's own text for a code (for Reason::Other).
std::string SystemText(int err);
// The code that says "a folder, not a file", and the one that says "in use by another program".
int FolderError() noexcept;
int BusyError() noexcept;

// Opens a file to load: read-only, refusing it (BusyError) while another program writes it or
// holds a lock on it, and keeping others from writing it until it is closed. Gives the size.
int OpenToLoad(const std::string& path, File& file, std::int64_t& size);

// The user's folder for temporary files: TMPDIR or /tmp on Linux, GetTempPathW on Windows.
std::string TemporaryFolder();

// A private temporary file in `folder` that no other program sees and that vanishes when closed,
// also when the program is killed.
int CreatePrivateTemporary(const std::string& folder, File& file);

// Reads from the file's position on; `got` 0 at the end.
int Read(Handle file, char* buffer, std::size_t length, std::size_t& got);
// Reads at `offset`, again after an interruption, until `length` or the end.
int ReadAt(Handle file, char* buffer, std::size_t length, std::int64_t offset, std::size_t& got);
// Writes all bytes at the file's position, or at `offset`.
int Write(Handle file, const char* data, std::size_t length);
int WriteAt(Handle file, const char* data, std::size_t length, std::int64_t offset);
// Lets the system copy up to `length` bytes from the position of `from` to `to` at `offset`
// without passing them through this process; the count copied, 0 where the system cannot (the
// caller's own loop then goes on from the position reached).
std::int64_t SystemCopy(Handle from, Handle to, std::int64_t offset, std::size_t length) noexcept;

// What names the file itself however a path reaches it (device and file number); empty when the
// file cannot be asked.
std::string FileIdentity(const std::string& path);

}  // namespace data::native
