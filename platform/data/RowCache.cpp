/*
 * Keeps each cached row either as a few packed bytes in an arena or as an unpacked RowData.
 * Packing runs twice over the same values: a Counter first measures the exact size, then a Writer
 * fills an allocation of that size. The Reader walks the bytes back in the same order, so cell N
 * is found by skipping the N cells before it. The pending operation is the first byte, so Op and
 * SetOp use it in place, and every other read starts one byte later. Data() unpacks once; from
 * then on the row lives only in data_.
 */
#include "platform/data/RowCache.h"

#include <cstring>

namespace data {

namespace {

// A packed row: what is pending for it, the identifier, the number of cells, then each cell as a
// tag byte and its payload. Integers and lengths are variable-length (seven bits a byte), signed
// integers zigzag-coded first.
enum Tag : unsigned char { kNull, kInteger, kFloat, kText, kDbBlob };

// Interleaves signs so small magnitudes stay small: 0→0, -1→1, 1→2, -2→3. Var then writes -1 as
// one byte instead of ten; n >> 63 is all ones for a negative n.
std::uint64_t ZigZag(std::int64_t n) {
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}

std::int64_t UnZigZag(std::uint64_t n) {
    // Inverse of ZigZag: for 3, (3 >> 1) ^ -(1) = 1 ^ ~0 = -2.
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

// Counts the bytes that a Writer would write.
class Counter {
public:
    void Byte(unsigned char) { ++size_; }
    void Var(std::uint64_t n) {
        // Counts one byte per seven bits, exactly as Writer::Var writes them: 300 needs two bytes.
        for (; n >= 0x80; n >>= 7) ++size_;
        ++size_;
    }
    void Bytes(std::string_view s) { Var(s.size()), size_ += s.size(); }
    void Float(double d) { size_ += sizeof d; }
    std::size_t Size() const noexcept { return size_; }

private:
    std::size_t size_ = 0;
};

class Writer {
public:
    explicit Writer(std::byte* at) : at_(at) {}
    void Byte(unsigned char b) { *at_++ = std::byte{b}; }
    void Var(std::uint64_t n) {
        while (n >= 0x80) Byte(static_cast<unsigned char>(n | 0x80)), n >>= 7;
        Byte(static_cast<unsigned char>(n));
    }
    void Bytes(std::string_view s) {
        Var(s.size());
        if (s.empty()) return;  // an empty view may have no data at all
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
    }
    void Float(double d) {
        // Raw host bytes, copied with memcpy because the packed position has no alignment.
        std::memcpy(at_, &d, sizeof d);
        at_ += sizeof d;
    }

private:
    std::byte* at_;
};

class Reader {
public:
    explicit Reader(const std::byte* at) : at_(at) {}
    unsigned char Byte() { return std::to_integer<unsigned char>(*at_++); }
    std::uint64_t Var() {
        std::uint64_t n = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char b = Byte();
            // Rebuilds the value from the bytes Writer::Var wrote: 0xAC, 0x02 gives 0x2C | (2 <<
            // 7) = 300.
            n |= std::uint64_t{b & 0x7Fu} << shift;
            if (b < 0x80) return n;
        }
    }
    std::string_view Bytes() {
        const auto size = static_cast<std::size_t>(Var());
        // Points into the arena bytes, so it stays valid only until the arena is cleared; callers
        // that keep it copy it into a string.
        const std::string_view s(reinterpret_cast<const char*>(at_), size);
        at_ += size;
        return s;
    }
    double Float() {
        double d;
        std::memcpy(&d, at_, sizeof d);
        at_ += sizeof d;
        return d;
    }
    // Passes over one cell.
    void Skip() {
        // Must consume exactly the bytes Cell would for each tag; kNull has no payload.
        switch (Byte()) {
            case kInteger:
                Var();
                break;
            case kFloat:
                at_ += sizeof(double);
                break;
            case kText:
                Bytes();
                break;
            case kDbBlob:
                Var(), Bytes();
                break;
            default:
                break;
        }
    }
    Value Cell() {
        switch (Byte()) {
            case kInteger:
                return UnZigZag(Var());
            case kFloat:
                return Float();
            case kText:
                return std::string(Bytes());
            case kDbBlob: {
                // DbBlob::kMissing was written as the unsigned -1 (ten bytes) and casts back to
                // -1.
                const auto size = static_cast<std::int64_t>(Var());
                return DbBlob{size, std::string(Bytes())};
            }
            default:
                return {};
        }
    }

private:
    const std::byte* at_;
};

// Puts the packed row into `out` (a Counter or a Writer); false, with `out` half filled, when a
// cell does not pack (a content held by the program).
template <class Out>
bool Pack(Out& out, RowOp op, std::string_view rowId, const std::vector<Value>& values) {
    // The operation must stay at offset 0, where Op and SetOp expect it.
    out.Byte(static_cast<unsigned char>(op));
    out.Bytes(rowId);
    out.Var(values.size());
    for (const Value& v : values) {
        if (std::holds_alternative<std::monostate>(v)) {
            out.Byte(kNull);
        } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
            out.Byte(kInteger), out.Var(ZigZag(*i));
        } else if (const auto* d = std::get_if<double>(&v)) {
            out.Byte(kFloat), out.Float(*d);
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            out.Byte(kText), out.Bytes(*s);
        } else if (const auto* b = std::get_if<DbBlob>(&v)) {
            out.Byte(kDbBlob), out.Var(static_cast<std::uint64_t>(b->size)), out.Bytes(b->head);
        } else {
            // A BlobPtr cell ends up here; the caller then keeps the row unpacked.
            return false;
        }
    }
    return true;
}

}  // namespace

std::byte* RowArena::Allocate(std::size_t size) {
    if (size > left_) {
        // A value too big for a block gets one of its own; the current block goes on being filled.
        if (size > kBlockSize / 4) return blocks_.emplace_back(new std::byte[size]).get();
        next_ = blocks_.emplace_back(new std::byte[kBlockSize]).get();
        left_ = kBlockSize;
    }
    std::byte* at = next_;
    next_ += size;
    left_ -= size;
    return at;
}

void RowArena::Adopt(RowArena&& other) {
    // If reserving throws, nothing has been moved yet. next_ and left_ are left alone, so this
    // arena goes on filling its own current block.
    blocks_.reserve(blocks_.size() + other.blocks_.size());
    for (auto& block : other.blocks_) blocks_.push_back(std::move(block));
    other.Clear();
}

void RowArena::Clear() noexcept {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
}

CachedRow CachedRow::Packed(RowArena& arena, std::string_view rowId,
                            const std::vector<Value>& values, RowOp op) {
    Counter size;
    // The counting pass decides everything: a row that does not pack takes no arena bytes.
    if (!Pack(size, op, rowId, values)) return CachedRow(RowData{std::string(rowId), op, {}, values});
    CachedRow row;
    row.packed_ = arena.Allocate(size.Size());
    Writer out(row.packed_);
    // Cannot fail, because the same values just passed the counting pass.
    Pack(out, op, rowId, values);
    return row;
}

RowOp CachedRow::Op() const noexcept {
    return data_ ? data_->op : static_cast<RowOp>(std::to_integer<unsigned char>(*packed_));
}

void CachedRow::SetOp(RowOp op) noexcept {
    if (data_)
        data_->op = op;
    else
        *packed_ = std::byte{static_cast<unsigned char>(op)};
}

std::string CachedRow::RowId() const {
    if (data_) return data_->rowId;
    return std::string(Reader(packed_ + 1).Bytes());
}

Value CachedRow::Cell(std::size_t field) const {
    if (data_) return data_->values.at(field);
    Reader r(packed_ + 1);
    r.Bytes();
    // Checks against the stored cell count and throws out_of_range, just as values.at would for an
    // unpacked row.
    if (field >= r.Var()) throw std::out_of_range("CachedRow::Cell");
    // Reaching a field costs one skip per cell before it.
    for (std::size_t i = 0; i < field; ++i) r.Skip();
    return r.Cell();
}

void CachedRow::CopyTo(RowData& row) const {
    if (data_) {
        row = *data_;
        return;
    }
    row.op = Op();
    // Packed rows never carry originals.
    row.original.clear();
    Reader r(packed_ + 1);
    row.rowId = r.Bytes();
    // Resizing in place reuses the caller's vector and its cells' buffers.
    row.values.resize(static_cast<std::size_t>(r.Var()));
    for (Value& v : row.values) v = r.Cell();
}

RowData& CachedRow::Data() {
    if (!data_) {
        auto data = std::make_unique<RowData>();
        CopyTo(*data);
        data_ = std::move(data);
        // The packed bytes stay in the arena until Clear but are no longer read; SetOp now writes
        // data_.
        packed_ = nullptr;
    }
    return *data_;
}

}  // namespace data
