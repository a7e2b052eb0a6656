#pragma once
// A character list on plain data, for tests and benchmarks that need no
// window: an ordered list of one-letter items, held as one byte per item in
// one contiguous buffer.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace support {

class CharList {
public:
    void Clear() noexcept { bytes_.clear(); }
    // Appends one item after all present items.
    void Add(char letter) { bytes_.push_back(letter); }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(bytes_.size()); }
    // Item k, zero-based, exactly as appended; k must lie in 0 .. Count()-1.
    char Get(std::int32_t k) const noexcept { return bytes_[static_cast<std::size_t>(k)]; }
    // Items first .. first+count-1 as one run of letters.
    std::string_view Span(std::int32_t first, std::int32_t count) const noexcept {
        return {bytes_.data() + first, static_cast<std::size_t>(count)};
    }
    // Every item, in order.
    std::string_view Text() const noexcept { return {bytes_.data(), bytes_.size()}; }

    // Bulk append for the letter draw: grows the list by count items and
    // returns where the new items start. Finish with Commit(count).
    char* Reserve(std::size_t count) {
        base_ = bytes_.size();
        bytes_.resize(base_ + count);
        return bytes_.data() + base_;
    }
    void Commit(std::size_t count) { bytes_.resize(base_ + count); }

private:
    std::vector<char> bytes_;
    std::size_t base_ = 0;
};

} // namespace support
