#include "platform/data/Value.h"

#include <cstring>
#include <memory>
#include <utility>

#include "platform/data/DataTexts.h"
#include "platform/data/FileIO.h"
#include "platform/data/HeldOriginal.h"
#include "platform/data/NativeFile.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

namespace data {

namespace {

constexpr std::size_t kSystemCopyChunk = std::size_t{8} << 20;

// The reason in the ANSI code page, for the temporary file's messages.
std::string SystemText(int err) { return win32::Utf8ToAnsi(FileErrorReason(err)); }

void WriteAt(native::Handle file, const char* data, std::size_t length, std::int64_t offset) {
    if (const int err = native::WriteAt(file, data, length, offset))
        throw EStreamError(texts::Format(texts::kTempFileWriteFailed, SystemText(err)));
}

// A private temporary file, gone with its handle whatever ends the program.
native::Handle PrivateTemporaryFile() {
    native::File file;
    if (const int err = native::CreatePrivateTemporary(native::TemporaryFolder(), file))
        throw EStreamError(texts::Format(texts::kTempFileCreateFailed, SystemText(err)));
    return file.release();
}

// Opens a file to load, refusing it while another program writes it or holds a lock on it.
native::File OpenToLoad(const std::string& path, std::int64_t& size) {
    native::File file;
    if (const int err = native::OpenToLoad(path, file, size)) RaiseFileError(FileStep::Open, path, err);
    return file;
}

// Copies the rest of the file being loaded (`from`, named `path`) into `to` from `offset` on;
// returns the count copied. The system copies where it can, without passing the bytes through
// this process's memory; where it cannot, or fails on the way, the loop goes on from where it
// stopped and names what failed. Bytes of a failed copy are left past the caller's end, where
// the next copy writes over them.
std::int64_t CopyFileTo(const std::string& path, native::Handle from, native::Handle to, std::int64_t offset,
                        std::int64_t total, const TransferProgress& progress) {
    std::int64_t done = 0;
    while (const std::int64_t n = native::SystemCopy(from, to, offset + done, kSystemCopyChunk)) {
        done += n;
        if (progress) progress(done, total);
    }
    // Left uninitialised: after a system copy the read below usually finds the end at once, and
    // clearing the buffer for each of many small files would be work for nothing.
    const auto chunk = std::make_unique_for_overwrite<char[]>(BlobContent::kChunkSize);
    for (;;) {
        std::size_t n = 0;
        if (const int err = native::Read(from, chunk.get(), BlobContent::kChunkSize, n))
            RaiseFileError(FileStep::Read, path, err);
        if (n == 0) break;
        WriteAt(to, chunk.get(), n, offset + done);
        done += static_cast<std::int64_t>(n);
        if (progress) progress(done, total);
    }
    return done;
}

}  // namespace

SharedSpill::SharedSpill() : file_(PrivateTemporaryFile()) {}

SharedSpill::~SharedSpill() { native::File closing(file_); }

BlobContent::BlobContent() = default;

BlobContent::~BlobContent() { native::File closing(file_); }

void BlobContent::Spill() {
    native::File file(PrivateTemporaryFile());
    WriteAt(file.get(), memory_.data(), memory_.size(), 0);
    std::string().swap(memory_);
    file_ = file.release();
}

std::size_t BlobContent::Read(std::int64_t offset, char* buffer, std::size_t length) const {
    if (offset >= size_ || length == 0) return 0;
    const auto available = static_cast<std::size_t>(size_ - offset);
    if (length > available) length = available;
    if (heldOriginal_) return heldOriginal_->Read(offset, buffer, length);
    if (file_ < 0 && !shared_) {
        std::memcpy(buffer, memory_.data() + offset, length);
        return length;
    }
    std::size_t done = 0;
    if (const int err = native::ReadAt(shared_ ? shared_->file_ : file_, buffer, length, base_ + offset, done))
        throw EStreamError(texts::Format(texts::kTempFileReadFailed, SystemText(err)));
    return done;
}

std::string BlobContent::ReadAll() const {
    if (file_ < 0 && !shared_ && !heldOriginal_) return memory_;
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
    std::int64_t total = 0;
    const native::File file = OpenToLoad(path, total);
    Builder builder;
    BlobContent& content = *builder.content_;
    if (total > kMemoryThreshold) {
        // A large file goes straight into the private temporary file.
        content.Spill();
        content.size_ = CopyFileTo(path, file.get(), content.file_, 0, total, progress);
        return builder.Finish();
    }
    // A small one is read into memory; one that grew meanwhile spills as it passes the threshold.
    std::string chunk(kChunkSize, '\0');
    for (;;) {
        std::size_t n = 0;
        if (const int err = native::Read(file.get(), chunk.data(), chunk.size(), n))
            RaiseFileError(FileStep::Read, path, err);
        if (n == 0) break;
        builder.Append(chunk.data(), n);
        if (progress) progress(builder.Size(), total);
    }
    return builder.Finish();
}

std::shared_ptr<const BlobContent> BlobContent::FromFile(const std::string& path,
                                                        const TransferProgress& progress,
                                                        const std::shared_ptr<SharedSpill>& spill) {
    if (!spill) return FromFile(path, progress);
    std::int64_t total = 0;
    native::File file = OpenToLoad(path, total);
    std::shared_ptr<BlobContent> content(new BlobContent);
    if ((content->heldOriginal_ = HeldOriginal::Hold(file, path, total))) {
        content->size_ = total;
        if (progress) progress(total, total);
        return content;
    }
    content->shared_ = spill;
    content->base_ = spill->end_;
    content->size_ = CopyFileTo(path, file.get(), spill->file_, spill->end_, total, progress);
    spill->end_ += content->size_;
    return content;
}

BlobContent::Builder::Builder() : content_(new BlobContent) {}
BlobContent::Builder::~Builder() = default;

void BlobContent::Builder::Append(const char* data, std::size_t length) {
    BlobContent& c = *content_;
    if (c.file_ < 0 && c.size_ + static_cast<std::int64_t>(length) > kMemoryThreshold) c.Spill();
    if (c.file_ < 0)
        c.memory_.append(data, length);
    else
        WriteAt(c.file_, data, length, c.size_);
    c.size_ += static_cast<std::int64_t>(length);
}

std::shared_ptr<const BlobContent> BlobContent::Builder::Finish() {
    std::shared_ptr<const BlobContent> done(std::move(content_));
    content_.reset(new BlobContent);
    return done;
}

}  // namespace data
