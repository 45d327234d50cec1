/*
 * Builds the hex view's rows from a source through two cached blocks. RowAt gets the block holding
 * a row from BlockFor, which reuses a cached block or refills the least recently used one, then
 * formats sixteen bytes.
 */
#include "viewer/HexModel.h"

#include <algorithm>

#include "viewer/ContentSource.h"

namespace viewer {

HexModel::HexModel(ContentSource& source) : source_(source), size_(source.Size()) {
    offsetDigits_ = 8;
    // Eight digits cover sizes below 4 GiB. Each hex digit of the size above that adds one, so a 4
    // GiB size gives nine.
    for (std::int64_t top = size_ >> 32; top > 0; top >>= 4) ++offsetDigits_;
}

const HexModel::Block& HexModel::BlockFor(std::int64_t offset) {
    // Rounds down to a block start, so offset 70000 lies in the block at 65536.
    const auto at = offset - offset % static_cast<std::int64_t>(kBlockBytes);
    for (Block& b : blocks_) {
        if (b.at == at) {
            b.lastUse = ++uses_;
            return b;
        }
    }
    // Two blocks, so that a screen across a block edge does not read both again on each paint.
    Block& victim =
        *std::min_element(blocks_.begin(), blocks_.end(),
                          [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
    // The victim is marked empty before reading, so if ReadWindow throws, no block claims an
    // offset it no longer holds.
    victim.bytes.clear();
    victim.at = -1;
    victim.bytes = ReadWindow(source_, at, kBlockBytes);
    victim.at = at;
    victim.lastUse = ++uses_;
    return victim;
}

HexModel::Row HexModel::RowAt(std::int64_t row) {
    const std::int64_t offset = row * kBytesPerRow;
    const Block& block = BlockFor(offset);
    const auto from = static_cast<std::size_t>(offset - block.at);
    // n drops below 16 where the block ends early, as on the last row, and the missing bytes print
    // as blanks.
    const std::size_t n = from < block.bytes.size()
                              ? std::min<std::size_t>(kBytesPerRow, block.bytes.size() - from)
                              : 0;

    static constexpr char kDigits[] = "0123456789abcdef";
    Row r;
    r.offset = QStringLiteral("%1").arg(offset, offsetDigits_, 16, QLatin1Char('0'));
    r.hex.reserve(kBytesPerRow * 3 + 1);
    r.chars.reserve(kBytesPerRow);
    for (std::size_t i = 0; i < kBytesPerRow; ++i) {
        if (i == kBytesPerRow / 2) r.hex += QLatin1Char(' ');
        if (i < n) {
            const auto c = static_cast<unsigned char>(block.bytes[from + i]);
            r.hex += QLatin1Char(kDigits[c >> 4]);
            r.hex += QLatin1Char(kDigits[c & 15]);
            // Byte 0x41 gives "41" and 'A'. Any byte outside printable ASCII shows as '.'.
            r.chars += c >= 0x20 && c < 0x7F ? QLatin1Char(static_cast<char>(c)) : QLatin1Char('.');
        } else {
            r.hex += QStringLiteral("  ");
        }
        if (i + 1 < kBytesPerRow) r.hex += QLatin1Char(' ');
    }
    return r;
}

QString HexModel::Line(const Row& row) {
    return row.offset + QStringLiteral("  ") + row.hex + QStringLiteral("  ") + row.chars;
}

}  // namespace viewer
