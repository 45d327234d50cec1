#pragma once
// Cell values of the row cache, and BLOB contents that are held in memory when small and in a
// private temporary file when large, so that a file of any size moves in bounded memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace data {

class HeldOriginal;

// Bytes of a BLOB (or long text) cell, immutable once built. Up to kMemoryThreshold bytes are kept
// in memory; a larger content lives in an unlinked temporary file that disappears with the object.
// Told after each chunk of a transfer how many bytes of how many are done; throwing (EAbort when
// the user cancels) stops the transfer with nothing changed.
using TransferProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// A private temporary file that many loaded contents share, each appended at its end: loading
// thousands of files then holds neither their bytes in memory nor a descriptor per file.
class SharedSpill {
public:
    SharedSpill();  // creates the file (EStreamError when it cannot)
    ~SharedSpill();
    SharedSpill(const SharedSpill&) = delete;
    SharedSpill& operator=(const SharedSpill&) = delete;

private:
    friend class BlobContent;
    std::intptr_t file_ = -1;  // a descriptor or a HANDLE (NativeFile.h)
    std::int64_t end_ = 0;
};

class BlobContent {
public:
    static constexpr std::int64_t kMemoryThreshold = std::int64_t{1} << 20;
    static constexpr std::size_t kChunkSize = std::size_t{256} << 10;

    ~BlobContent();
    BlobContent(const BlobContent&) = delete;
    BlobContent& operator=(const BlobContent&) = delete;

    static std::shared_ptr<const BlobContent> FromBytes(std::string bytes);
    // Reads a whole file (path in UTF-8), refusing it when another program holds a lock on it (EFOpenError naming
    // the file).
    static std::shared_ptr<const BlobContent> FromFile(const std::string& path,
                                                       const TransferProgress& progress = {});
    // The same for a file among many: the file is read where it lies until another program opens
    // it for writing, when its content is copied first (HeldOriginal.h); where that cannot be
    // arranged, the copy goes to the end of `spill` at once, whatever its size.
    static std::shared_ptr<const BlobContent> FromFile(const std::string& path,
                                                       const TransferProgress& progress,
                                                       const std::shared_ptr<SharedSpill>& spill);

    std::int64_t Size() const noexcept { return size_; }
    // Copies up to `length` bytes from `offset`; returns the count copied.
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) const;
    // The whole content in memory (for small values such as memo text).
    std::string ReadAll() const;

    // Collects a content chunk by chunk, spilling to a temporary file above the threshold.
    class Builder {
    public:
        Builder();
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        void Append(const char* data, std::size_t length);
        std::int64_t Size() const noexcept { return content_->size_; }
        std::shared_ptr<const BlobContent> Finish();

    private:
        friend class BlobContent;  // FromFile fills the temporary file directly
        std::unique_ptr<BlobContent> content_;
    };

private:
    BlobContent();
    void Spill();

    std::int64_t size_ = 0;
    std::string memory_;
    std::intptr_t file_ = -1;  // private temporary file; -1 while in memory
    std::shared_ptr<SharedSpill> shared_;  // or the shared one, from base_ on
    std::int64_t base_ = 0;
    std::unique_ptr<HeldOriginal> heldOriginal_;  // or the loaded file itself
};

using BlobPtr = std::shared_ptr<const BlobContent>;

// A BLOB cell whose content stays in the database until someone asks for it. A driver may bring a
// short long-text value whole (`head`, about kHeadBytes characters at most), so that a grid shows
// it without asking the database for each cell it paints. A reference to a file outside the
// database (Oracle's BFILE) whose file is not there is kMissing: it has no bytes, and reading it
// fails saying why.
struct DbBlob {
    static constexpr std::size_t kHeadBytes = 64;
    static constexpr std::int64_t kMissing = -1;

    DbBlob() = default;
    explicit DbBlob(std::int64_t size, std::string head = {}) : size(size), head(std::move(head)) {}

    std::int64_t size = 0;
    std::string head;

    // Whether the head is the whole content.
    bool Whole() const noexcept { return static_cast<std::int64_t>(head.size()) == size; }
    bool Missing() const noexcept { return size == kMissing; }
    // Two cells are the same value when their sizes are: the head only shows the start.
    friend bool operator==(const DbBlob& a, const DbBlob& b) noexcept { return a.size == b.size; }
};

// One cell: null, integer, floating point, text (also dates in ISO form "YYYY-MM-DD HH:MM:SS"),
// a BLOB left in the database, or a BLOB content loaded by the program.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, DbBlob, BlobPtr>;

inline bool IsNullValue(const Value& v) noexcept { return std::holds_alternative<std::monostate>(v); }

// Bytes of a BLOB or text cell; 0 for the other kinds.
inline std::int64_t BlobSizeOf(const Value& v) {
    if (const auto* b = std::get_if<DbBlob>(&v)) return b->Missing() ? 0 : b->size;
    if (const auto* p = std::get_if<BlobPtr>(&v)) return (*p)->Size();
    if (const auto* s = std::get_if<std::string>(&v)) return static_cast<std::int64_t>(s->size());
    return 0;
}

}  // namespace data
