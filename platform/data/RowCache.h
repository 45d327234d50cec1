#pragma once
// The data set's rows. A row as fetched and not touched since, or appended and posted, is packed
// into a few bytes of a large block (a million rows of a typical table take about 100 bytes
// each, without one allocation per row or per cell); a row that is being edited, or whose change
// needs what it held before, is held unpacked, with its values as cells.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Value.h"

namespace data {

enum class RowOp { None, Modified, Inserted, Deleted };

// One row unpacked: its identifier in the database, what is pending for it, its values, and, only
// while it is being changed or deleted, the values it held when the change began (what the
// database must still hold when the change is written).
struct RowData {
    std::string rowId;
    RowOp op = RowOp::None;
    std::vector<Value> original;
    std::vector<Value> values;
};

// Blocks that packed rows are written into, freed all at once.
class RowArena {
public:
    RowArena() = default;
    RowArena(const RowArena&) = delete;
    RowArena& operator=(const RowArena&) = delete;

    // `size` bytes that stay until Clear.
    std::byte* Allocate(std::size_t size);
    void Clear() noexcept;
    // Takes over the blocks of `other`, which is left empty; what was packed into them stays.
    void Adopt(RowArena&& other);

private:
    static constexpr std::size_t kBlockSize = std::size_t{256} << 10;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

// A row of the cache: packed in the data set's arena, or unpacked.
class CachedRow {
public:
    // Packs the row into `arena` when its values allow (a BLOB content held by the program
    // does not pack; such a row is kept unpacked).
    static CachedRow Packed(RowArena& arena, std::string_view rowId,
                            const std::vector<Value>& values, RowOp op = RowOp::None);
    explicit CachedRow(RowData data) : data_(std::make_unique<RowData>(std::move(data))) {}

    RowOp Op() const noexcept;
    void SetOp(RowOp op) noexcept;
    std::string RowId() const;
    Value Cell(std::size_t field) const;

    // The row unpacked (done on first use, and kept so): what edits and re-reads work on.
    RowData& Data();
    // The unpacked row; null while the row is packed.
    const RowData* Unpacked() const noexcept { return data_.get(); }
    // The row as it is, unpacked into `row` (whose buffers are reused).
    void CopyTo(RowData& row) const;

private:
    CachedRow() = default;

    std::byte* packed_ = nullptr;  // in the data set's arena; null once unpacked
    std::unique_ptr<RowData> data_;
};

}  // namespace data
