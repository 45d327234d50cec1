#include "platform/data/drivers/sqlite/SqliteLockHolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/data/DataTexts.h"
#include "platform/win32/CodePage.h"

namespace data::sqlite {

namespace {

// The identity of a file as /proc/locks writes it: major and minor in hex, the inode in decimal.
std::string LockFileId(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return id;
}

std::string ProcessName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string ProcessUser(long pid) {
    struct stat st {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return {};
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(st.st_uid);
}

}  // namespace

std::string LockHolder(const std::string& path) noexcept {
    try {
        std::vector<std::string> files;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const std::string id = LockFileId(path + suffix);
            if (!id.empty()) files.push_back(id);
        }
        if (files.empty()) return {};
        // "1: POSIX  ADVISORY  WRITE 4242 08:01:1234567 1073741824 1073741824"; a lock that
        // another waits for starts with "->". Open file description locks name no process (-1).
        std::ifstream locks("/proc/locks");
        long writer = 0, reader = 0;
        for (std::string line; std::getline(locks, line);) {
            std::istringstream in(line);
            std::string number, kind, mode, access, file;
            long pid = 0;
            in >> number;
            if (number == "->") in >> number;
            if (!(in >> kind >> mode >> access >> pid >> file) || pid <= 0 || pid == ::getpid()) continue;
            bool ours = false;
            for (const std::string& id : files) ours = ours || id == file;
            if (!ours) continue;
            if (access == "WRITE" && writer == 0) writer = pid;
            if (access == "READ" && reader == 0) reader = pid;
        }
        const long pid = writer ? writer : reader;
        if (pid == 0) return {};
        const std::string name = ProcessName(pid);
        if (name.empty()) return {};
        return texts::Format(texts::kLockHeldByProcess, win32::Utf8ToAnsi(name), std::to_string(pid),
                             win32::Utf8ToAnsi(ProcessUser(pid)));
    } catch (...) {
        // Finding the holder is a courtesy: the busy error says what matters without it.
        return {};
    }
}

}  // namespace data::sqlite
