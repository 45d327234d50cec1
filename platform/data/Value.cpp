#include "platform/data/Value.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/data/DataTexts.h"
#include "platform/data/FileIO.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

constexpr std::size_t kKernelCopyChunk = std::size_t{8} << 20;

// An open file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The reason in the ANSI code page, for the temporary file's messages.
std::string SystemText(int err) { return win32::Utf8ToAnsi(FileErrorReason(err)); }

void WriteAll(int fd, const char* data, std::size_t length) {
    if (const int err = WriteFully(fd, data, length))
        throw EStreamError(texts::Format(texts::kTempFileWriteFailed, SystemText(err)));
}

// Creates a private temporary file: unlinked at once, so that it vanishes with the descriptor,
// also when the program is killed.
int PrivateTemporaryFile() {
    std::string pattern = QDir::tempPath().toStdString() + "/quillan-blob-XXXXXX";
    Fd fd(::mkstemp(pattern.data()));
    if (fd.get() < 0)
        throw EStreamError(texts::Format(texts::kTempFileCreateFailed, SystemText(errno)));
    ::unlink(pattern.c_str());
    return fd.release();
}

// Opens a file to load, refusing it while another program holds a lock on it.
Fd OpenToLoad(const std::string& path, struct stat& st) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) RaiseFileError(FileStep::Open, path, errno);
    if (::fstat(fd.get(), &st) != 0) RaiseFileError(FileStep::Open, path, errno);
    if (S_ISDIR(st.st_mode)) RaiseFileError(FileStep::Open, path, EISDIR);
    // Opened without sharing: a program that holds a lock on the file (flock or a POSIX record
    // lock) makes the load fail instead of reading a file that is being written.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) RaiseFileError(FileStep::Open, path, errno);
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        RaiseFileError(FileStep::Open, path, EWOULDBLOCK);
    return Fd(fd.release());
}

}  // namespace

SharedSpill::SharedSpill() : fd_(PrivateTemporaryFile()) {}

SharedSpill::~SharedSpill() { ::close(fd_); }

BlobContent::BlobContent() = default;

BlobContent::~BlobContent() {
    if (fd_ >= 0) ::close(fd_);
}

void BlobContent::Spill() {
    Fd fd(PrivateTemporaryFile());
    WriteAll(fd.get(), memory_.data(), memory_.size());
    std::string().swap(memory_);
    fd_ = fd.release();
}

std::size_t BlobContent::Read(std::int64_t offset, char* buffer, std::size_t length) const {
    if (offset >= size_ || length == 0) return 0;
    const auto available = static_cast<std::size_t>(size_ - offset);
    if (length > available) length = available;
    if (fd_ < 0 && !shared_) {
        std::memcpy(buffer, memory_.data() + offset, length);
        return length;
    }
    const int fd = shared_ ? shared_->fd_ : fd_;
    offset += base_;
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EStreamError(texts::Format(texts::kTempFileReadFailed, SystemText(errno)));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::string BlobContent::ReadAll() const {
    if (fd_ < 0 && !shared_) return memory_;
    std::string all(static_cast<std::size_t>(size_), '\0');
    all.resize(Read(0, all.data(), all.size()));
    return all;
}

std::shared_ptr<const BlobContent> BlobContent::FromBytes(std::string bytes) {
    Builder builder;
    builder.Append(bytes.data(), bytes.size());
    return builder.Finish();
}

std::shared_ptr<const BlobContent> BlobContent::FromFile(const std::string& path,
                                                        const TransferProgress& progress) {
    struct stat st{};
    const Fd fd = OpenToLoad(path, st);

    Builder builder;
    if (st.st_size > kMemoryThreshold) {
        // A large file is copied by the kernel into the private temporary file, without passing
        // through this process's memory. Where the kernel cannot, or fails on the way, the loop
        // below goes on from where it stopped and names what failed.
        BlobContent& content = *builder.content_;
        content.Spill();
        for (;;) {
            const ssize_t n = ::copy_file_range(fd.get(), nullptr, content.fd_, nullptr, kKernelCopyChunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            content.size_ += n;
            if (progress) progress(content.size_, st.st_size);
        }
    }
    std::string chunk(kChunkSize, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseFileError(FileStep::Read, path, errno);
        }
        if (n == 0) break;
        builder.Append(chunk.data(), static_cast<std::size_t>(n));
        if (progress) progress(builder.Size(), st.st_size);
    }
    return builder.Finish();
}

std::shared_ptr<const BlobContent> BlobContent::FromFile(const std::string& path,
                                                        const TransferProgress& progress,
                                                        const std::shared_ptr<SharedSpill>& spill) {
    if (!spill) return FromFile(path, progress);
    struct stat st{};
    const Fd fd = OpenToLoad(path, st);
    std::shared_ptr<BlobContent> content(new BlobContent);
    content->shared_ = spill;
    content->base_ = spill->end_;
    // The kernel copies where it can; the loop goes on from where it stopped. A failed copy
    // leaves its bytes past the spill's end, where the next one writes over them.
    loff_t to = spill->end_;
    for (;;) {
        const ssize_t n = ::copy_file_range(fd.get(), nullptr, spill->fd_, &to, kKernelCopyChunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content->size_ += n;
        if (progress) progress(content->size_, st.st_size);
    }
    std::string chunk(kChunkSize, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseFileError(FileStep::Read, path, errno);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(spill->fd_, chunk.data() + done, static_cast<std::size_t>(n - done), to);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0)
                throw EStreamError(texts::Format(texts::kTempFileWriteFailed, SystemText(errno)));
            done += w;
            to += w;
        }
        content->size_ += n;
        if (progress) progress(content->size_, st.st_size);
    }
    spill->end_ = to;
    return content;
}

BlobContent::Builder::Builder() : content_(new BlobContent) {}
BlobContent::Builder::~Builder() = default;

void BlobContent::Builder::Append(const char* data, std::size_t length) {
    BlobContent& c = *content_;
    if (c.fd_ < 0 && c.size_ + static_cast<std::int64_t>(length) > kMemoryThreshold) c.Spill();
    if (c.fd_ < 0)
        c.memory_.append(data, length);
    else
        WriteAll(c.fd_, data, length);
    c.size_ += static_cast<std::int64_t>(length);
}

std::shared_ptr<const BlobContent> BlobContent::Builder::Finish() {
    std::shared_ptr<const BlobContent> done(std::move(content_));
    content_.reset(new BlobContent);
    return done;
}

}  // namespace data
