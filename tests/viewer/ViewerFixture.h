#pragma once
// Sources for the viewer's tests: a content of any size computed from its offset (so a value of
// gigabytes takes no memory), which records what was read and can fail after a given offset.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "viewer/ContentSource.h"

namespace viewertest {

inline char ByteAt(std::int64_t offset) { return static_cast<char>((offset * 131 + 7) % 251); }

class ComputedSource final : public viewer::ContentSource {
public:
    explicit ComputedSource(std::int64_t size, std::int64_t failFrom = -1)
        : size_(size), failFrom_(failFrom) {}
    std::int64_t Size() const override { return size_; }
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t length) override {
        if (offset >= size_) return 0;
        if (failFrom_ >= 0 && offset + static_cast<std::int64_t>(length) > failFrom_) {
            throw std::runtime_error("the database went away");
        }
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - offset));
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = ByteAt(offset + static_cast<std::int64_t>(i));
        reads.emplace_back(offset, n);
        return n;
    }
    std::int64_t BytesRead() const {
        std::int64_t total = 0;
        for (const auto& r : reads) total += static_cast<std::int64_t>(r.second);
        return total;
    }
    std::vector<std::pair<std::int64_t, std::size_t>> reads;

private:
    std::int64_t size_;
    std::int64_t failFrom_;
};

}  // namespace viewertest
