#pragma once
// The password batch: the counts of a run, their validity and limits, and the
// numbered password lines cut from the character list.

#include <cstdint>
#include <string_view>

namespace generator {

// Largest batch the program accepts, chosen from measurements: at these
// limits a batch takes under 2.5 s and 0.5 GB, and a repaint of the memo
// showing its longest lines about 50 ms (it grows with the line length).
inline constexpr std::int64_t MaxLetters = 100'000'000;
inline constexpr std::int64_t MaxLines = 10'000'000;
inline constexpr std::int64_t MaxLineLetters = 5'000;

// nPSWD x nChr as signed 32-bit; only meaningful for counts CheckCounts passed.
inline constexpr std::int32_t RequestedNumber(std::int32_t nPSWD, std::int32_t nChr) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(nPSWD) * nChr);
}

// Refuses, with an rtl::Exception naming the counts and the reason, counts
// whose product or loop bounds leave the signed 32-bit range, and batches
// beyond the limits above. Changes nothing.
void CheckCounts(std::int32_t nPSWD, std::int32_t nChr);

// Writes the password lines for nPSWD passwords of nChr letters each, cut
// from items in order: "<i>,  <letters>, " per line, lines joined by '\n' with
// none after the last; nothing when nPSWD <= 0. The text comes out in pieces
// of whole lines, so a large batch needs no second full copy of itself.
class PasswordLineWriter {
public:
    // letters must hold nPSWD x nChr letters when both counts are positive;
    // otherwise an rtl::Exception is raised and nothing is read.
    PasswordLineWriter(std::string_view letters, std::int32_t nPSWD, std::int32_t nChr);

    // Length of the whole text.
    std::size_t TotalSize() const noexcept { return total_; }
    // The longest line with its separator: the least room Write needs.
    std::size_t MaxLineSize() const noexcept { return 1 + 11 + 5 + letters_; }
    // Writes as many whole lines as fit into out[0..room) and returns how many
    // bytes it wrote; 0 once everything is written. room >= MaxLineSize().
    std::size_t Write(char* out, std::size_t room) noexcept;

private:
    const char* letter_ = nullptr;
    std::size_t letters_ = 0;
    std::size_t lines_ = 0;
    std::size_t next_ = 0;
    std::size_t total_ = 0;
    char number_[12] = {'0'}; // the next line's number, counted up in place
    std::size_t width_ = 1;
};

} // namespace generator
