#include "platform/data/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/data/DataTexts.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

const char* StepText(FileStep step) {
    switch (step) {
        case FileStep::Open:
            return texts::kFileOpenFailed;
        case FileStep::Read:
            return texts::kFileReadFailed;
        case FileStep::Create:
            return texts::kFileCreateFailed;
        case FileStep::Write:
            return texts::kFileWriteFailed;
        case FileStep::Finish:
            return texts::kFileFinishFailed;
    }
    return texts::kFileOpenFailed;
}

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

std::string FileErrorReason(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return "ディスクの空き領域が足りません。";
        case EACCES:
        case EPERM:
            return "アクセスが許可されていません。";
        case EROFS:
            return "読み取り専用のファイル システムです。";
        case ENOENT:
            return "ファイルまたはフォルダーが見つかりません。";
        case EISDIR:
            return "ファイルではなくフォルダーです。";
        case EWOULDBLOCK:
            return "他のプログラムがファイルを使用中です。";
        case ENOTDIR:
            return "パスの途中にフォルダーでないものがあります。";
        case ENAMETOOLONG:
            return "ファイル名が長すぎます。";
        case EIO:
            return "ディスクの読み書きでエラーが発生しました。";
        case EFBIG:
            return "ファイルが大きすぎます。";
        case ETXTBSY:
            return "実行中のプログラムが使っているファイルです。";
        case EMFILE:
        case ENFILE:
            return "開いているファイルが多すぎます。";
        case ENOMEM:
            return "メモリが足りません。";
        default:
            return "システム エラー " + std::to_string(err) + " (" + std::strerror(err) + ")。";
    }
}

void RaiseFileError(FileStep step, const std::string& path, int err) {
    const std::string message = texts::Format(StepText(step), win32::Utf8ToAnsi(path),
                                              win32::Utf8ToAnsi(FileErrorReason(err)));
    if (step == FileStep::Open || step == FileStep::Read) throw EFOpenError(message);
    throw EFCreateError(message);
}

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
        fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) RaiseFileError(FileStep::Create, path_, errno);
        return;
    }
    // Replacing goes through the folder, so the file's own protection is checked here, as writing
    // into the file would.
    if (exists && ::access(path_.c_str(), W_OK) != 0)
        RaiseFileError(FileStep::Create, path_, errno);

    // A new name per attempt; O_EXCL makes a name taken in the meantime fail instead of sharing it.
    const auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = FolderOf(target_) + "/." + NameOf(target_) + ".quillan-" +
                     std::to_string(::getpid()) + "-" + std::to_string((seed + attempt) % 1000000);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            const int err = errno;
            temporary_.clear();
            RaiseFileError(FileStep::Create, path_, err);
        }
    }
    if (exists) ::fchmod(fd_, st.st_mode & 07777);  // the new file keeps the old one's protection
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

int WriteFully(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

void ReplacingFile::Write(const char* data, std::size_t length) {
    if (const int err = WriteFully(fd_, data, length)) RaiseFileError(FileStep::Write, path_, err);
}

void ReplacingFile::Commit() {
    // Only a regular file is flushed: devices and pipes have nothing to flush or refuse it.
    if (!temporary_.empty() && ::fsync(fd_) != 0) RaiseFileError(FileStep::Finish, path_, errno);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) RaiseFileError(FileStep::Finish, path_, errno);
    if (temporary_.empty()) return;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        RaiseFileError(FileStep::Finish, path_, errno);
    temporary_.clear();
}

}  // namespace data
