// The data layer's file calls on POSIX descriptors.
#include "platform/data/NativeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/data/FileIO.h"

namespace data {

namespace native {

File::~File() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.release();
    }
    return *this;
}

int File::Close() noexcept {
    const Handle h = release();
    return h >= 0 && ::close(static_cast<int>(h)) != 0 ? errno : 0;
}

Reason ReasonOf(int err) noexcept {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return Reason::NoSpace;
        case EACCES:
        case EPERM:
            return Reason::Denied;
        case EROFS:
            return Reason::ReadOnlyFileSystem;
        case ENOENT:
            return Reason::NotFound;
        case EISDIR:
            return Reason::IsFolder;
        case EWOULDBLOCK:
            return Reason::Busy;
        case ENOTDIR:
            return Reason::NotFolder;
        case ENAMETOOLONG:
            return Reason::NameTooLong;
        case EIO:
            return Reason::DiskError;
        case EFBIG:
            return Reason::TooBig;
        case ETXTBSY:
            return Reason::RunningProgram;
        case EMFILE:
        case ENFILE:
            return Reason::TooManyOpen;
        case ENOMEM:
            return Reason::NoMemory;
        default:
            return Reason::Other;
    }
}

std::string SystemText(int err) { return std::strerror(err); }
int FolderError() noexcept { return EISDIR; }
int BusyError() noexcept { return EWOULDBLOCK; }

int OpenToLoad(const std::string& path, File& file, std::int64_t& size) {
    File fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    const int d = static_cast<int>(fd.get());
    struct stat st {};
    if (::fstat(d, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // Opened without sharing: a program that holds a lock on the file (flock or a POSIX record
    // lock) makes the load fail instead of reading a file that is being written.
    if (::flock(d, LOCK_EX | LOCK_NB) != 0) return errno;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(d, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return EWOULDBLOCK;
    size = st.st_size;
    file = std::move(fd);
    return 0;
}

std::string TemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

int CreatePrivateTemporary(const std::string& folder, File& file) {
    std::string pattern = folder + "/quillan-blob-XXXXXX";
    File fd(::mkstemp(pattern.data()));
    if (fd.get() < 0) return errno;
    // Unlinked at once: the file vanishes with its descriptor, whatever ends the program.
    ::unlink(pattern.c_str());
    file = std::move(fd);
    return 0;
}

int Read(Handle file, char* buffer, std::size_t length, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file), buffer, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        got = static_cast<std::size_t>(n);
        return 0;
    }
}

int ReadAt(Handle file, char* buffer, std::size_t length, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < length) {
        const ssize_t n = ::pread(static_cast<int>(file), buffer + got, length - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int Write(Handle file, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(static_cast<int>(file), data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

int WriteAt(Handle file, const char* data, std::size_t length, std::int64_t offset) {
    while (length > 0) {
        const ssize_t n = ::pwrite(static_cast<int>(file), data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        data += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::int64_t SystemCopy(Handle from, Handle to, std::int64_t offset, std::size_t length) noexcept {
    loff_t at = offset;
    for (;;) {
        const ssize_t n = ::copy_file_range(static_cast<int>(from), nullptr, static_cast<int>(to), &at, length, 0);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? n : 0;
    }
}

std::string FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace native

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)), target_(path_) {
    struct stat st {};
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    if (exists) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path_.c_str(), nullptr),
                                                               &std::free);
        if (real) target_ = real.get();
    }
    if (exists && S_ISDIR(st.st_mode)) RaiseFileError(FileStep::Create, path_, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        file_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (file_ < 0) RaiseFileError(FileStep::Create, path_, errno);
        return;
    }
    // Replacing goes through the folder, so the file's own protection is checked here, as writing
    // into the file would.
    if (exists && ::access(path_.c_str(), W_OK) != 0)
        RaiseFileError(FileStep::Create, path_, errno);

    // A new name per attempt; O_EXCL makes a name taken in the meantime fail instead of sharing it.
    const auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; file_ < 0; ++attempt) {
        temporary_ = FolderOf(target_) + "/." + NameOf(target_) + ".quillan-" +
                     std::to_string(::getpid()) + "-" + std::to_string((seed + attempt) % 1000000);
        file_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file_ < 0 && (errno != EEXIST || attempt == 100)) {
            const int err = errno;
            temporary_.clear();
            RaiseFileError(FileStep::Create, path_, err);
        }
    }
    if (exists) ::fchmod(static_cast<int>(file_), st.st_mode & 07777);  // the new file keeps the old one's protection
}

ReplacingFile::~ReplacingFile() {
    if (file_ >= 0) ::close(static_cast<int>(file_));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::Commit() {
    const int fd = static_cast<int>(std::exchange(file_, -1));
    // Only a regular file is flushed: devices and pipes have nothing to flush or refuse it.
    if (!temporary_.empty() && ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseFileError(FileStep::Finish, path_, err);
    }
    if (::close(fd) != 0) RaiseFileError(FileStep::Finish, path_, errno);
    if (temporary_.empty()) return;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        RaiseFileError(FileStep::Finish, path_, errno);
    temporary_.clear();
}

}  // namespace data
