#pragma once
// The files BLOB cells are loaded from and saved to: a file replaced only once its new content is
// whole, and errors that name the file, the step that failed and the system's reason in Japanese.

#include <cstddef>
#include <cstdint>
#include <string>

namespace data {

// The steps of a transfer, as a user tells them apart: loading opens and reads; saving creates,
// writes and finishes (flushes the data to disk and puts the file in place).
enum class FileStep { Open, Read, Create, Write, Finish };

// The system's reason (errno on Linux, GetLastError on Windows) as a Japanese sentence, in UTF-8.
std::string FileErrorReason(int err);

// Raises the error of a step for a file (path in UTF-8): EFOpenError for the steps of a load,
// EFCreateError for those of a save. The message names the file and the step, and gives the reason
// on the next line.
[[noreturn]] void RaiseFileError(FileStep step, const std::string& path, int err);

// A file being saved. A regular file (or a new one) gets its content in a hidden file beside it,
// which replaces it only at Commit: whatever fails before, the old file stays as it was and the
// partial one is removed. A device or a pipe is written into directly, never replaced; a symbolic
// link stays a link, and the file it points to gets the content. Each system has its own
// implementation (NativeFile.cpp, windows/NativeFile.cpp).
class ReplacingFile {
public:
    // Creates the file to write (path in UTF-8); the Create step fails for a folder, for a file the
    // user may not write and for a folder that does not exist or cannot take a new file.
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void Write(const char* data, std::size_t length);
    // Flushes to disk and puts the new content in place of the old.
    void Commit();

private:
    std::string path_;       // as the user named it, for the messages
    std::string target_;     // the file that gets replaced: a link's target, not the link
    std::string temporary_;  // empty when writing directly
    std::intptr_t file_ = -1;  // a descriptor or a HANDLE (NativeFile.h)
};

}  // namespace data
