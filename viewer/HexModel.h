#pragma once
// The hex view's rows: offset, sixteen bytes in hex and the same bytes as characters. Rows are
// read through the content source a block at a time, only around the rows asked for, so a value
// of any size scrolls in the memory of two blocks.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/data/BlobReader.h"

namespace viewer {

using ContentSource = data::BlobReader;

class HexModel {
public:
    static constexpr int kBytesPerRow = 16;
    static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

    explicit HexModel(ContentSource& source);

    std::int64_t Size() const noexcept { return size_; }
    std::int64_t RowCount() const noexcept { return (size_ + kBytesPerRow - 1) / kBytesPerRow; }
    // The row that holds byte `offset`.
    static std::int64_t RowOf(std::int64_t offset) noexcept { return offset / kBytesPerRow; }

    struct Row {
        QString offset;  // hex digits, at least eight
        QString hex;     // "00 ff 10 ..." with a wider gap after the eighth byte
        QString chars;   // printable ASCII as it is, every other byte as '.'
    };
    // Row `row` (0-based, below RowCount). Throws when the source cannot deliver its bytes.
    Row RowAt(std::int64_t row);

    // One line as the view draws it and a copy gives it.
    static QString Line(const Row& row);

private:
    struct Block {
        std::int64_t at = -1;
        std::string bytes;
        unsigned lastUse = 0;
    };
    const Block& BlockFor(std::int64_t offset);

    ContentSource& source_;
    std::int64_t size_;
    int offsetDigits_;
    std::array<Block, 2> blocks_;
    unsigned uses_ = 0;
};

}  // namespace viewer
