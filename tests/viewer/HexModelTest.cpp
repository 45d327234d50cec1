/*
 * Checks HexModel, which shows a source as 16-byte rows. Each row has a hex offset, hex bytes with
 * a double space after the eighth, and characters with '.' for bytes that are not shown. Rows are
 * read from the source in blocks of kBlockBytes and kept, so redrawing rows costs no further
 * reads. Read errors pass through to the caller.
 */
#include <gtest/gtest.h>

#include "ViewerFixture.h"
#include "viewer/HexModel.h"

using namespace viewer;
using viewertest::ComputedSource;

TEST(HexModelTest, RowsShowOffsetHexAndCharacters) {
    // The explicit length of 21 keeps the embedded zero byte and everything after it.
    auto source =
        SourceFromBytes(std::string("0123456789ABCDEF\x00\x7f\xff"
                                    "zz",
                                    21));
    HexModel model(*source);
    EXPECT_EQ(model.RowCount(), 2);
    const HexModel::Row first = model.RowAt(0);
    EXPECT_EQ(first.offset, QStringLiteral("00000000"));
    EXPECT_EQ(first.hex, QStringLiteral("30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46"));
    EXPECT_EQ(first.chars, QStringLiteral("0123456789ABCDEF"));
    const HexModel::Row last = model.RowAt(1);
    EXPECT_EQ(last.offset, QStringLiteral("00000010"));
    EXPECT_EQ(last.hex.trimmed(), QStringLiteral("00 7f ff 7a 7a"));
    // The five-byte row is padded so its hex column is as wide as a full row's.
    EXPECT_EQ(last.hex.size(), first.hex.size());  // a short row keeps the columns aligned
    // 0x00, 0x7f and 0xff show as '.'.
    EXPECT_EQ(last.chars, QStringLiteral("...zz"));
}

TEST(HexModelTest, RowsNearTheEndOfAHugeValueReadOnlyTheirBlock) {
    // Five gigabytes: offsets need more than eight digits, and nothing but one block is read.
    const std::int64_t size = (std::int64_t{5} << 30) + 5;
    ComputedSource source(size);
    HexModel model(source);
    const std::int64_t lastRow = model.RowCount() - 1;
    const HexModel::Row row = model.RowAt(lastRow);
    EXPECT_EQ(row.offset, QStringLiteral("%1").arg(lastRow * 16, 9, 16, QLatin1Char('0')));
    EXPECT_EQ(row.chars.size(), 5);
    EXPECT_EQ(row.hex.left(2),
              QStringLiteral("%1").arg(static_cast<unsigned char>(viewertest::ByteAt(lastRow * 16)),
                                       2, 16, QLatin1Char('0')));
    for (std::int64_t r = lastRow - 40; r <= lastRow; ++r) model.RowAt(r);
    // Drawing the last 41 rows reads at most two blocks, and only from the end of the value.
    EXPECT_LE(source.BytesRead(), static_cast<std::int64_t>(2 * HexModel::kBlockBytes));
    for (const auto& [offset, length] : source.reads) {
        EXPECT_GE(offset, size - static_cast<std::int64_t>(2 * HexModel::kBlockBytes));
    }
    // Painting the same screen again reads nothing more.
    const std::int64_t before = source.BytesRead();
    for (std::int64_t r = lastRow - 40; r <= lastRow; ++r) model.RowAt(r);
    // The same rows again come from the blocks already read.
    EXPECT_EQ(source.BytesRead(), before);
}

TEST(HexModelTest, AReadFailureReachesTheCaller) {
    ComputedSource source(1 << 20, 1000);
    HexModel model(source);
    // The first block reaches past offset 1000, so the source's runtime_error reaches RowAt(0).
    EXPECT_THROW(model.RowAt(0), std::runtime_error);
}
