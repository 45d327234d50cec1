#pragma once
// Reading one BLOB cell in chunks, wherever its content lives.

#include <cstddef>
#include <cstdint>

namespace data {

class BlobReader {
public:
    virtual ~BlobReader() = default;
    virtual std::int64_t Size() const = 0;
    // Copies up to `length` bytes from `offset`; returns the count copied (0 at the end).
    virtual std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) = 0;
};

}  // namespace data
