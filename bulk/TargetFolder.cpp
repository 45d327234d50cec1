// The folder of a save run on POSIX: one descriptor, and every call relative to it (openat,
// renameat2), so a name is never a path.
#include "bulk/TargetFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace bulk {

namespace {
std::atomic<unsigned> gSerial{0};
}  // namespace

TargetFolder::~TargetFolder() {
    if (folder_ >= 0) ::close(static_cast<int>(folder_));
}

int TargetFolder::Open(const std::string& folder) {
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return errno;
    path_ = folder;
    return 0;
}

bool TargetFolder::Exists(const std::string& name) const {
    struct stat st {};
    return ::fstatat(static_cast<int>(folder_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int TargetFolder::Create(Part& part) {
    const std::string hidden =
        ".quillan-" + std::to_string(::getpid()) + "-" + std::to_string(gSerial++) + ".part";
    part.file = ::openat(static_cast<int>(folder_), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0666);
    if (part.file < 0) return errno;
    part.name = hidden;
    return 0;
}

int TargetFolder::Finish(Part& part) {
    const int fd = static_cast<int>(part.file);
    part.file = -1;
    int err = ::fsync(fd) != 0 ? errno : 0;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

int TargetFolder::Place(const Part& part, const std::string& name, bool replace) {
    const int dir = static_cast<int>(folder_);
    // A new name must stay new: a file that appeared meanwhile is not replaced unasked.
    const int moved = replace ? ::renameat(dir, part.name.c_str(), dir, name.c_str())
                              : ::renameat2(dir, part.name.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
    return moved == 0 ? 0 : errno;
}

void TargetFolder::Discard(Part& part) {
    if (part.file >= 0) ::close(static_cast<int>(part.file));
    part.file = -1;
    if (!part.name.empty()) ::unlinkat(static_cast<int>(folder_), part.name.c_str(), 0);
}

}  // namespace bulk
