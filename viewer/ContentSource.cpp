/*
 * Gives the viewer byte access to a cell, whatever holds its value. OpenCellContent picks a source
 * for each value alternative: bytes held in memory, a file-loaded blob kept by shared pointer, or
 * the data set's BLOB reader. OpenDatabaseContents opens many database readers in one batch.
 * ReadWindow, SourceDevice and SaveContentToFile then reach any source only through Size and Read.
 */
#include "viewer/ContentSource.h"

#include <algorithm>
#include <cstring>
#include <variant>

#include "platform/data/DB.h"
#include "platform/data/FileIO.h"
#include "platform/vcl/AnsiStrings.h"
#include "platform/vcl/SysUtils.h"
#include "viewer/ViewerTexts.h"

namespace viewer {

std::string ReadWindow(ContentSource& source, std::int64_t offset, std::size_t length) {
    // Sized up front so reads land straight in the string. The resize below trims it when the
    // source ends early: asking for 100 bytes at offset 950 of a 1000-byte source leaves 50.
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const std::size_t n =
            source.Read(offset + static_cast<std::int64_t>(got), bytes.data() + got, length - got);
        // A zero read is taken as the end. Without this break the loop would never finish on a
        // source that has nothing more to give.
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

namespace {

class BytesSource final : public ContentSource {
public:
    explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override {
        // A negative offset, or one at or past the end, gives 0, which ReadWindow takes as the
        // end.
        if (offset < 0 || offset >= Size()) return 0;
        const std::size_t n = std::min(length, bytes_.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes_.data() + offset, n);
        return n;
    }

private:
    std::string bytes_;
};

// A content loaded from a file and not saved yet; the shared pointer keeps it alive even when the
// cell gets another value meanwhile.
class LoadedSource final : public ContentSource {
public:
    explicit LoadedSource(data::BlobPtr content) : content_(std::move(content)) {}
    std::int64_t Size() const override { return content_->Size(); }
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override {
        return content_->Read(offset, buffer, length);
    }

private:
    data::BlobPtr content_;
};

}  // namespace

std::unique_ptr<ContentSource> SourceFromBytes(std::string bytes) {
    return std::make_unique<BytesSource>(std::move(bytes));
}

std::unique_ptr<ContentSource> OpenCellContent(const TDataSet& dataSet, int row, int field) {
    const data::Value value = dataSet.CellValue(row, field);
    if (const auto* inDatabase = std::get_if<data::DbBlob>(&value)) {
        // A short text that came whole with its row needs no trip to the database.
        if (inDatabase->Whole()) return SourceFromBytes(inDatabase->head);
        // Read through the driver in slices.
        auto reader = dataSet.OpenBlobReader(row, field);
        // A missing reader is shown as empty content, not as a NULL cell.
        if (!reader) return SourceFromBytes({});
        return reader;
    }
    if (const auto* loaded = std::get_if<data::BlobPtr>(&value)) {
        return std::make_unique<LoadedSource>(*loaded);
    }
    if (const auto* text = std::get_if<std::string>(&value)) return SourceFromBytes(*text);
    // Numbers are shown as their text. std::to_string writes a double with six decimals, so 1.5
    // becomes 1.500000.
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return SourceFromBytes(std::to_string(*i));
    if (const auto* d = std::get_if<double>(&value)) return SourceFromBytes(std::to_string(*d));
    return nullptr;
}

std::vector<std::unique_ptr<ContentSource>> OpenDatabaseContents(const TDataSet& dataSet, const std::vector<int>& rows,
                                                                 int field, std::int64_t window) {
    std::vector<std::unique_ptr<ContentSource>> sources(rows.size());
    std::vector<int> inDatabase;
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const data::Value value = dataSet.CellValue(rows[k], field);
        // Only values still in the database join the batch, and `at` remembers each one's place.
        // With rows {4, 7, 9} and only 7 and 9 in the database, inDatabase is {7, 9} and at is {1,
        // 2}, so sources[0] stays null.
        if (const auto* blob = std::get_if<data::DbBlob>(&value); blob && !blob->Whole()) {
            inDatabase.push_back(rows[k]);
            at.push_back(k);
        }
    }
    if (inDatabase.empty()) return sources;
    try {
        std::vector<std::unique_ptr<data::BlobReader>> readers = dataSet.OpenBlobReaders(inDatabase, field, window);
        // readers[j] belongs to inDatabase[j], so at[j] puts it back in the caller's order.
        for (std::size_t j = 0; j < at.size(); ++j) sources[at[j]] = std::move(readers[j]);
    } catch (const std::exception&) {
        // Each row is then opened alone, and the one that fails says why.
    }
    return sources;
}

// ---------------------------------------------------------------------------------------------

SourceDevice::SourceDevice(ContentSource& source, std::size_t windowBytes)
    : source_(source), windowBytes_(std::max<std::size_t>(windowBytes, 1)) {
    // Unbuffered: the device's own window is the only copy.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SourceDevice::size() const { return source_.Size(); }

qint64 SourceDevice::readData(char* data, qint64 maxSize) {
    const std::int64_t at = pos();
    // At or past the end, nothing is read.
    if (at >= source_.Size() || maxSize <= 0) return 0;
    const auto inWindow = [&] {
        return windowAt_ >= 0 && at >= windowAt_ &&
               at < windowAt_ + static_cast<std::int64_t>(window_.size());
    };
    try {
        if (static_cast<std::size_t>(maxSize) >= windowBytes_) {
            // Large reads go straight through; a window would only be copied once more.
            return static_cast<qint64>(source_.Read(at, data, static_cast<std::size_t>(maxSize)));
        }
        // A small read outside the buffered window reloads the window from this position, so the
        // next small reads going forward are served from memory. With a 256 KiB window loaded at
        // 0, a 16-byte read at 100000 copies from window offset 100000.
        if (!inWindow()) {
            window_ = ReadWindow(source_, at, windowBytes_);
            windowAt_ = at;
            // The source has nothing more here, so the device reports the end instead of copying
            // from an empty window.
            if (window_.empty()) return 0;
        }
    } catch (const std::exception& e) {
        // A failure becomes the device's error string and -1, so no exception passes through Qt's
        // reader.
        setErrorString(AnsiToQString(e.what()));
        return -1;
    }
    const auto from = static_cast<std::size_t>(at - windowAt_);
    // A read can stop at the window's edge. The caller asks again, and that read loads the next
    // window.
    const std::size_t n = std::min(static_cast<std::size_t>(maxSize), window_.size() - from);
    std::memcpy(data, window_.data() + from, n);
    return static_cast<qint64>(n);
}

// Every write fails, since the device is opened read-only.
qint64 SourceDevice::writeData(const char*, qint64) { return -1; }

// ---------------------------------------------------------------------------------------------

void SaveContentToFile(ContentSource& source, const QString& fileName,
                       const SaveProgress& progress) {
    // The same file handling as the main window's save: the old file stays until the new one is
    // whole, and every failure names the file and the step.
    data::ReplacingFile file(fileName.toStdString());
    // Reading 1 MiB at a time bounds memory whatever the content's size.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::string chunk(kChunk, '\0');
    const std::int64_t total = source.Size();
    std::int64_t done = 0;
    for (;;) {
        const std::size_t n = source.Read(done, chunk.data(), chunk.size());
        if (n == 0) break;
        file.Write(chunk.data(), n);
        done += static_cast<std::int64_t>(n);
        // Progress is reported after each chunk is written. An exception thrown from it leaves the
        // loop before Commit.
        if (progress) progress(done, total);
    }
    // A source that stops early, say after 3 MiB of a 5 MiB value, is an error naming the file and
    // both counts. Commit is reached only when the counts agree.
    if (done != total) {
        throw EFCreateError(QStringToAnsi(
            QString::fromUtf8(texts::kShortRead).arg(fileName).arg(done).arg(total)));
    }
    file.Commit();
}

}  // namespace viewer
