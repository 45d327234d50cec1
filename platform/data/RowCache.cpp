#include "platform/data/RowCache.h"

#include <cstring>

namespace data {

namespace {

// A packed row: what is pending for it, the identifier, the number of cells, then each cell as a
// tag byte and its payload. Integers and
// lengths are variable-length (seven bits a byte), signed integers zigzag-coded first.
enum Tag : unsigned char { kNull, kInteger, kFloat, kText, kDbBlob };

std::size_t VarSize(std::uint64_t n) {
    std::size_t size = 1;
    while (n >= 0x80) n >>= 7, ++size;
    return size;
}

std::uint64_t ZigZag(std::int64_t n) {
    return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}

std::int64_t UnZigZag(std::uint64_t n) {
    return static_cast<std::int64_t>(n >> 1) ^ -static_cast<std::int64_t>(n & 1);
}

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
            n |= std::uint64_t{b & 0x7Fu} << shift;
            if (b < 0x80) return n;
        }
    }
    std::string_view Bytes() {
        const auto size = static_cast<std::size_t>(Var());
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

// Bytes the packed form of `v` takes; 0 when `v` does not pack.
std::size_t PackedSize(const Value& v) {
    struct {
        std::size_t operator()(std::monostate) const { return 1; }
        std::size_t operator()(std::int64_t i) const { return 1 + VarSize(ZigZag(i)); }
        std::size_t operator()(double) const { return 1 + sizeof(double); }
        std::size_t operator()(const std::string& s) const {
            return 1 + VarSize(s.size()) + s.size();
        }
        std::size_t operator()(const DbBlob& b) const {
            return 1 + VarSize(static_cast<std::uint64_t>(b.size)) + VarSize(b.head.size()) +
                   b.head.size();
        }
        std::size_t operator()(const BlobPtr&) const { return 0; }
    } size;
    return std::visit(size, v);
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
    std::size_t size = 1 + VarSize(rowId.size()) + rowId.size() + VarSize(values.size());
    for (const Value& v : values) {
        const std::size_t n = PackedSize(v);
        if (n == 0) return CachedRow(RowData{std::string(rowId), op, {}, values});
        size += n;
    }
    CachedRow row;
    std::byte* at = arena.Allocate(size);
    row.packed_ = at;
    Writer w(at);
    w.Byte(static_cast<unsigned char>(op));
    w.Bytes(rowId);
    w.Var(values.size());
    for (const Value& v : values) {
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            w.Byte(kInteger), w.Var(ZigZag(*i));
        } else if (const auto* d = std::get_if<double>(&v)) {
            w.Byte(kFloat), w.Float(*d);
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            w.Byte(kText), w.Bytes(*s);
        } else if (const auto* b = std::get_if<DbBlob>(&v)) {
            w.Byte(kDbBlob), w.Var(static_cast<std::uint64_t>(b->size)), w.Bytes(b->head);
        } else {
            w.Byte(kNull);
        }
    }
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
    if (field >= r.Var()) throw std::out_of_range("CachedRow::Cell");
    for (std::size_t i = 0; i < field; ++i) r.Skip();
    return r.Cell();
}

void CachedRow::CopyTo(RowData& row) const {
    if (data_) {
        row = *data_;
        return;
    }
    row.op = Op();
    row.original.clear();
    Reader r(packed_ + 1);
    row.rowId = r.Bytes();
    row.values.resize(static_cast<std::size_t>(r.Var()));
    for (Value& v : row.values) v = r.Cell();
}

RowData& CachedRow::Data() {
    if (!data_) {
        auto data = std::make_unique<RowData>();
        CopyTo(*data);
        data_ = std::move(data);
        packed_ = nullptr;
    }
    return *data_;
}

}  // namespace data
