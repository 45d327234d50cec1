#pragma once
// A loaded file read where it lies instead of from a private copy, as long as nobody writes it.
//
// On Linux the file stays open under a read lease: the system tells this program, by a signal,
// when another program opens the file for writing or truncates it, and holds that program's open
// back until the lease is let go. A watching thread then copies the bytes privately first, so what
// was loaded is still what is saved, and the writer goes on. Loading thousands of files then
// writes none of them twice. Where no lease can be had (another program has the file open for
// writing, a network or overlay file system, a file larger than kLargest, no descriptors to spare,
// Windows), Hold gives null and the caller copies at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/data/NativeFile.h"

namespace data {

class HeldOriginal {
public:
    // Large enough for the documents loaded by the hundred, small enough to be copied well within
    // the time a writer is held back (the system's lease-break-time, 45 s by default).
    static constexpr std::int64_t kLargest = std::int64_t{64} << 20;

    // Takes `file`, just opened by native::OpenToLoad from `path` (UTF-8) with `size`, when it can
    // be held, and sets `size` to its size under the lease; otherwise leaves both as they were and
    // gives null.
    static std::unique_ptr<HeldOriginal> Hold(native::File& file, const std::string& path, std::int64_t& size);

    ~HeldOriginal();
    HeldOriginal(const HeldOriginal&) = delete;
    HeldOriginal& operator=(const HeldOriginal&) = delete;

    // Copies up to `length` bytes from `offset` of the content as it was loaded; the count copied.
    // Throws EStreamError naming the file when it was changed before it could be copied.
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length);

    // Copies the content privately and lets the original go, when a writer is waiting for it
    // (since `asked`, when known). Called by the watching thread.
    void CopyAway(std::optional<std::chrono::steady_clock::time_point> asked) noexcept;

private:
    HeldOriginal(native::File original, std::string path, std::int64_t size);
    void CopyAwayLocked(std::optional<std::chrono::steady_clock::time_point> asked) noexcept;

    std::mutex mutex_;
    native::File original_;  // under the lease; closed once copied
    native::File copy_;      // the private copy, once made
    std::string path_;
    std::int64_t size_;
    std::int64_t changeStamp_ = 0;  // the file's change time when held, in nanoseconds
    std::string failure_;            // why no faithful copy could be made; empty while all is well
    std::intptr_t number_;           // the original's descriptor, the watcher's key for it
};

}  // namespace data
