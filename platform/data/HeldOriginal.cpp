// Loaded files held under the system's read lease (Linux).
//
// A lease is broken when another program opens the file for writing or truncates it. The system
// then sends the signal set with F_SETSIG, naming the descriptor, and holds the writer's open back
// until the lease is let go or lease-break-time has passed. The signal handler only passes the
// descriptor through a pipe; a thread of its own reads it, copies the content privately and lets
// the lease go. The signal is sent to that thread, so that no other thread has a call interrupted
// by it. Should the signal queue overflow, the system sends SIGIO instead, which makes the thread
// look at every held file.
#include "platform/data/HeldOriginal.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <latch>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/data/DataTexts.h"
#include "platform/data/FileIO.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

// Descriptors kept for everything else the program opens.
constexpr long kReserve = 1024;
// Copies that take longer than lease-break-time less this may have raced the writer.
constexpr auto kMargin = std::chrono::seconds(5);
// Below this, a writer could be let through before a file of kLargest is copied.
constexpr long kShortestBreakTime = 15;

int BreakSignal() { return SIGRTMIN + 3; }

// The pipe from the signal handler to the watching thread, and a note that the pipe was full.
int gNotify = -1;
std::atomic<bool> gMissed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// What the handler passes on: the descriptor whose lease breaks (or kLookAtAll) and when the
// signal came, on the clock of std::chrono::steady_clock. Written whole: far below PIPE_BUF.
struct Notice {
    int fd;
    std::int64_t at;  // nanoseconds
};
constexpr int kLookAtAll = -1;

void OnSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const Notice notice{signal == SIGIO ? kLookAtAll : info->si_fd,
                        std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec};
    if (::write(gNotify, &notice, sizeof notice) != static_cast<ssize_t>(sizeof notice)) gMissed.store(true);
    errno = saved;
}

long LeaseBreakSeconds() {
    std::ifstream in("/proc/sys/fs/lease-break-time");
    long seconds = 0;
    return in >> seconds ? seconds : 0;
}

// File systems whose files change only through this machine's system calls: elsewhere (a network
// share, a file system in user space, an overlay that copies a file up when it is written) a
// lease would not hear of every write.
bool LocalFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

std::int64_t ChangeStamp(const struct stat& st) {
    return std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

// The watching thread and the files it watches. Made once and never destroyed: the signal handler
// and the thread may still run while the program's statics are torn down.
class LeaseWatcher {
public:
    // Null when the program cannot watch leases (no pipe, no signal handler, no thread).
    static LeaseWatcher* Get() {
        static LeaseWatcher* const watcher = Start();
        return watcher;
    }

    std::chrono::seconds BreakTime() const { return breakTime_; }
    pid_t Thread() const { return thread_; }

    // False when the descriptors to spare are used up.
    bool Add(int fd, HeldOriginal* held) {
        const std::lock_guard lock(mutex_);
        if (static_cast<long>(held_.size()) >= budget_) return false;
        held_[fd] = held;
        return true;
    }

    void Remove(int fd, const HeldOriginal* held) {
        const std::lock_guard lock(mutex_);
        if (const auto it = held_.find(fd); it != held_.end() && it->second == held) held_.erase(it);
    }

private:
    static LeaseWatcher* Start() {
        const long breakTime = LeaseBreakSeconds();
        if (breakTime < kShortestBreakTime) return nullptr;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return nullptr;
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        gNotify = ends[1];
        struct sigaction action {};
        action.sa_sigaction = OnSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(BreakSignal(), &action, nullptr) != 0 || ::sigaction(SIGIO, &action, nullptr) != 0)
            return nullptr;
        auto* watcher = new LeaseWatcher(ends[0], std::chrono::seconds(breakTime));
        std::latch started(1);
        try {
            std::thread([watcher, &started] {
                watcher->thread_ = ::gettid();
                started.count_down();
                watcher->Run();
            }).detach();
        } catch (...) {
            return nullptr;
        }
        started.wait();
        return watcher;
    }

    LeaseWatcher(int notified, std::chrono::seconds breakTime) : notified_(notified), breakTime_(breakTime) {
        // Each held file keeps a descriptor: the soft limit goes up to what the system allows.
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            if (limit.rlim_cur < limit.rlim_max) {
                struct rlimit raised = limit;
                raised.rlim_cur = limit.rlim_max;
                if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
            }
            const rlim_t usable = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
            budget_ = static_cast<long>(std::min<rlim_t>(usable, rlim_t{1} << 20)) - kReserve;
        }
    }

    void Run() {
        for (;;) {
            Notice notice{};
            const ssize_t n = ::read(notified_, &notice, sizeof notice);
            if (n < 0 && errno == EINTR) continue;
            if (n != static_cast<ssize_t>(sizeof notice)) return;
            const std::lock_guard lock(mutex_);
            if (gMissed.exchange(false)) notice.fd = kLookAtAll;
            if (notice.fd == kLookAtAll) {
                for (const auto& [number, held] : held_) held->CopyAway({});
            } else if (const auto it = held_.find(notice.fd); it != held_.end()) {
                it->second->CopyAway(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(notice.at)));
            }
        }
    }

    const int notified_;
    const std::chrono::seconds breakTime_;
    pid_t thread_ = 0;
    long budget_ = 0;
    std::mutex mutex_;
    std::unordered_map<int, HeldOriginal*> held_;  // by descriptor
};

}  // namespace

std::unique_ptr<HeldOriginal> HeldOriginal::Hold(native::File& file, const std::string& path, std::int64_t& size) {
    const int fd = static_cast<int>(file.get());
    if (fd < 0 || size > kLargest || !LocalFileSystem(fd)) return nullptr;
    LeaseWatcher* watcher = LeaseWatcher::Get();
    if (watcher == nullptr) return nullptr;
    // Refused while any program (this one included) has the file open for writing, when the file
    // is not ours to lease, and for anything but a regular file.
    if (::fcntl(fd, F_SETSIG, BreakSignal()) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return nullptr;
    // Taking the lease made the whole program the signal's receiver; the watching thread is.
    const struct f_owner_ex owner {F_OWNER_TID, watcher->Thread()};
    ::fcntl(fd, F_SETOWN_EX, &owner);
    // The size and the change time as they are under the lease: a write before it is loaded too.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return nullptr;
    }
    std::unique_ptr<HeldOriginal> held(new HeldOriginal(native::File(file.release()), path, st.st_size));
    held->changeStamp_ = ChangeStamp(st);
    if (!watcher->Add(fd, held.get())) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        file = std::move(held->original_);
        return nullptr;
    }
    // The lock taken to check that nobody else locks the file is not kept: the lease guards it now.
    ::flock(fd, LOCK_UN);
    size = held->size_;
    return held;
}

HeldOriginal::HeldOriginal(native::File original, std::string path, std::int64_t size)
    : original_(std::move(original)), path_(std::move(path)), size_(size), number_(original_.get()) {}

HeldOriginal::~HeldOriginal() {
    if (LeaseWatcher* watcher = LeaseWatcher::Get()) watcher->Remove(static_cast<int>(number_), this);
}

void HeldOriginal::CopyAway(std::optional<std::chrono::steady_clock::time_point> asked) noexcept {
    const std::lock_guard lock(mutex_);
    CopyAwayLocked(asked);
}

void HeldOriginal::CopyAwayLocked(std::optional<std::chrono::steady_clock::time_point> asked) noexcept {
    const int fd = static_cast<int>(original_.get());
    // A signal for a descriptor that was closed and opened again for another file finds its lease
    // whole: nobody waits for it.
    if (fd < 0 || ::fcntl(fd, F_GETLEASE) == F_RDLCK) return;
    native::File copy;
    int err = native::CreatePrivateTemporary(native::TemporaryFolder(), copy);
    // The system copies without passing the bytes through this process where it can (the held
    // descriptor is never read from its position, which stays at the start); the loop goes on
    // from where it stopped.
    std::int64_t at = 0;
    while (err == 0 && at < size_) {
        const std::int64_t n = native::SystemCopy(fd, copy.get(), at, static_cast<std::size_t>(size_ - at));
        if (n == 0) break;
        at += n;
    }
    std::string buffer;
    if (err == 0 && at < size_) buffer.resize(std::size_t{256} << 10);
    while (err == 0 && at < size_) {
        std::size_t got = 0;
        err = native::ReadAt(fd, buffer.data(), buffer.size(), at, got);
        if (err == 0 && got == 0) break;
        if (err == 0) err = native::WriteAt(copy.get(), buffer.data(), got, at);
        at += static_cast<std::int64_t>(got);
    }
    // Copied before the system could have let the writer through: faithful, whatever else was
    // done to the file meanwhile (a new name, new rights). Later, or when nobody said since when
    // a writer waits, it is faithful only if the file shows no change since it was held.
    const LeaseWatcher* watcher = LeaseWatcher::Get();
    const bool inTime = asked && watcher && std::chrono::steady_clock::now() - *asked < watcher->BreakTime() - kMargin;
    struct stat st {};
    const bool unchanged = ::fstat(fd, &st) == 0 && ChangeStamp(st) == changeStamp_ && st.st_size == size_;
    if (err != 0)
        failure_ = win32::Utf8ToAnsi(FileErrorReason(err));
    else if (!inTime && !unchanged)
        failure_ = texts::Format(texts::kHeldFileOvertaken);
    else
        copy_ = std::move(copy);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    original_.Close();
}

std::size_t HeldOriginal::Read(std::int64_t offset, char* buffer, std::size_t length) {
    const std::lock_guard lock(mutex_);
    // A writer waiting while the watching thread is held up is let through only after the copy.
    CopyAwayLocked({});
    if (!failure_.empty())
        throw EStreamError(texts::Format(texts::kHeldFileChanged, win32::Utf8ToAnsi(path_), failure_));
    if (offset >= size_) return 0;
    if (length > static_cast<std::size_t>(size_ - offset)) length = static_cast<std::size_t>(size_ - offset);
    std::size_t got = 0;
    const native::Handle from = copy_.get() >= 0 ? copy_.get() : original_.get();
    if (const int err = native::ReadAt(from, buffer, length, offset, got)) {
        if (copy_.get() >= 0)
            throw EStreamError(texts::Format(texts::kTempFileReadFailed, win32::Utf8ToAnsi(FileErrorReason(err))));
        RaiseFileError(FileStep::Read, path_, err);
    }
    return got;
}

}  // namespace data
