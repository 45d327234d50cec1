/*
 * Checks that CachedRow::Packed stores a row id and its values in a shared RowArena and that Cell,
 * RowId and Op read them back unchanged. Data() unpacks a row so later changes to the RowData show
 * through Cell and Op, and a row that holds a loaded BlobPtr is kept unpacked from the start.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/data/RowCache.h"

namespace {

using data::CachedRow;
using data::DbBlob;
using data::RowArena;
using data::Value;

TEST(RowCacheTest, EveryKindOfCellComesBackFromThePackedRowAsItWent) {
    // The values cover a null, the int64 extremes, a negative double, several strings and three
    // DbBlob forms; the text string is built with an explicit length so it keeps the bytes after
    // its embedded NUL.
    const std::vector<Value> values = {
        Value{},
        Value{std::int64_t{0}},
        Value{std::int64_t{-1}},
        Value{std::numeric_limits<std::int64_t>::min()},
        Value{std::numeric_limits<std::int64_t>::max()},
        Value{-0.5},
        Value{std::string()},
        Value{std::string("日本語のテキスト\0と続き", 30)},
        Value{std::string(300000, 'x')},  // bigger than an arena block
        Value{DbBlob{0}},
        Value{DbBlob{std::int64_t{5} << 40}},
        Value{DbBlob{9, "memo text"}},
    };
    RowArena arena;
    std::vector<CachedRow> rows;
    // Three rows, one with an empty id, share one arena, so packing a later row must leave the
    // earlier rows' bytes intact.
    for (const char* id : {"1", "", "AAAR3sAAEAAAACXAAA"})
        rows.push_back(CachedRow::Packed(arena, id, values));
    for (const CachedRow& row : rows) {
        EXPECT_EQ(row.Unpacked(), nullptr) << "a row of plain values is held packed";
        EXPECT_EQ(row.Op(), data::RowOp::None);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(row.Cell(i), values[i]) << "cell " << i;
        // An index one past the last cell throws instead of reading beyond the packed data.
        EXPECT_THROW(row.Cell(values.size()), std::out_of_range);
    }
    EXPECT_EQ(rows[2].RowId(), "AAAR3sAAEAAAACXAAA");
    // rows[0] cell 11 is DbBlob{9, "memo text"}, and its head field carries the text back.
    EXPECT_EQ(std::get<DbBlob>(rows[0].Cell(11)).head, "memo text");

    // Unpacking gives the same row, which from then on is changed in place.
    data::RowData& unpacked = rows[2].Data();
    EXPECT_EQ(unpacked.rowId, "AAAR3sAAEAAAACXAAA");
    EXPECT_EQ(unpacked.values, values);
    unpacked.values[1] = std::int64_t{7};
    unpacked.op = data::RowOp::Modified;
    EXPECT_EQ(rows[2].Cell(1), Value{std::int64_t{7}});
    EXPECT_EQ(rows[2].Op(), data::RowOp::Modified);
    EXPECT_EQ(rows[1].Cell(1), Value{std::int64_t{0}}) << "the other rows are untouched";
}

TEST(RowCacheTest, APackedRowCarriesWhatIsPendingForIt) {
    RowArena arena;
    CachedRow row =
        CachedRow::Packed(arena, "", {Value{std::string("new")}}, data::RowOp::Inserted);
    EXPECT_EQ(row.Unpacked(), nullptr);
    EXPECT_EQ(row.Op(), data::RowOp::Inserted);
    // The copy starts with a stale id, op and two originals, so CopyTo must overwrite every field,
    // including emptying original.
    data::RowData copy{"stale", data::RowOp::None, {Value{}}, {Value{}, Value{}}};
    row.CopyTo(copy);
    EXPECT_EQ(copy.op, data::RowOp::Inserted);
    EXPECT_EQ(copy.rowId, "");
    EXPECT_TRUE(copy.original.empty());
    EXPECT_EQ(copy.values, std::vector<Value>{Value{std::string("new")}});
    // SetOp changes the pending op while the row stays packed, and Data() then reports the new op.
    row.SetOp(data::RowOp::None);
    EXPECT_EQ(row.Op(), data::RowOp::None);
    EXPECT_EQ(row.Unpacked(), nullptr) << "still packed";
    EXPECT_EQ(row.Data().op, data::RowOp::None);
}

TEST(RowCacheTest, ARowHoldingALoadedContentStaysUnpacked) {
    RowArena arena;
    const data::BlobPtr content = data::BlobContent::FromBytes("loaded");
    // The BlobPtr keeps the row unpacked, and Cell hands back the same pointer.
    const CachedRow row = CachedRow::Packed(arena, "4", {Value{std::int64_t{4}}, Value{content}});
    ASSERT_NE(row.Unpacked(), nullptr);
    EXPECT_EQ(std::get<data::BlobPtr>(row.Cell(1)), content);
    EXPECT_EQ(row.RowId(), "4");
}

}  // namespace
