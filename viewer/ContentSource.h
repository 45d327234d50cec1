#pragma once
// What the viewer reads: the bytes of one cell, at any offset, a window at a time. A cell's value
// may still be in the database, may have been loaded from a file and not saved yet, or may be
// plain text; the viewer sees one interface for all of them and never asks for the whole value.

#include <QIODevice>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/BlobReader.h"

class TDataSet;

namespace viewer {

// The data layer's BLOB reader is the viewer's source too: the viewer only adds sources of its own
// for values that are not in the database.
using ContentSource = data::BlobReader;

// Up to `length` bytes from `offset` as a string; fewer at the end. A reader may hand out less
// than asked (a slice ends), so it is asked until the end.
std::string ReadWindow(ContentSource& source, std::int64_t offset, std::size_t length);

// Bytes held by the source itself (text cells, tests).
std::unique_ptr<ContentSource> SourceFromBytes(std::string bytes);

// The cell's content, or nullptr when the cell is NULL. A value still in the database is read
// through the data set's BLOB reader in slices; the source must not outlive the data set's
// current state (the viewer is modal for that reason).
std::unique_ptr<ContentSource> OpenCellContent(const TDataSet& dataSet, int row, int field);

// The contents of `field` in `rows` that must come from the database, opened together (one trip
// where the database allows), each holding at most `window` bytes until it is read further. In
// `rows`' order; null for a row that OpenCellContent opens alone: a value that is not in the
// database, or one the batch could not open (opened alone, it reports its own failure).
std::vector<std::unique_ptr<ContentSource>> OpenDatabaseContents(const TDataSet& dataSet, const std::vector<int>& rows,
                                                                 int field, std::int64_t window);

// A read-only, random-access device over a source, for Qt's readers (images). It buffers one
// window of at most `windowBytes`.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(ContentSource& source, std::size_t windowBytes = std::size_t{256} << 10);
    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    ContentSource& source_;
    std::size_t windowBytes_;
    std::string window_;
    std::int64_t windowAt_ = -1;
};

// Told after each chunk written, with the bytes done and the total; throwing stops the save.
using SaveProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Writes the whole content to `fileName` in chunks as the main window's save does: an existing
// file is replaced only once everything was written, so a failure or a cancel leaves it as it
// was. Throws EFCreateError naming the file, the step and the reason.
void SaveContentToFile(ContentSource& source, const QString& fileName,
                       const SaveProgress& progress = {});

}  // namespace viewer
