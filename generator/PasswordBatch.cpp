/*
 * Checks the counts of a batch and turns its letters into numbered lines, piece by piece. The
 * constructor settles the sizes and throws if the letters are too few, so Write needs no checks of
 * its own and cannot throw. The letters are not copied: the writer keeps a pointer into them, and
 * they must stay in place until the last line is written. Each Write continues where the one
 * before stopped.
 */
#include "generator/PasswordBatch.h"

#include <cstring>
#include <limits>
#include <string>

#include "rtl/SysUtils.h"

namespace generator {

namespace {

std::string countsText(std::int32_t nPSWD, std::int32_t nChr) {
    return "The counts " + rtl::IntToStr(nPSWD) + " and " + rtl::IntToStr(nChr) + " are refused: ";
}

} // namespace

void CheckCounts(std::int32_t nPSWD, std::int32_t nChr) {
    constexpr auto Lowest = std::numeric_limits<std::int32_t>::min();
    if (nPSWD == Lowest || nChr == Lowest) {
        throw rtl::Exception(countsText(nPSWD, nChr) +
                             "a count must lie from -2147483647 to 2147483647.");
    }
    // In 64 bits the product of two 32-bit counts cannot overflow. Negative counts get through
    // when their product is in range.
    const std::int64_t product = static_cast<std::int64_t>(nPSWD) * nChr;
    if (product > std::numeric_limits<std::int32_t>::max() || product < Lowest) {
        throw rtl::Exception(countsText(nPSWD, nChr) + "together they ask for " +
                             std::to_string(product) +
                             " letters, outside the range from -2147483648 to 2147483647.");
    }
    if (product > MaxLetters) {
        throw rtl::Exception(countsText(nPSWD, nChr) + "together they ask for " +
                             std::to_string(product) + " letters, more than the largest batch of " +
                             std::to_string(MaxLetters) + " letters.");
    }
    if (nPSWD > MaxLines) {
        throw rtl::Exception(countsText(nPSWD, nChr) + "more than " + std::to_string(MaxLines) +
                             " password lines at once.");
    }
    // Without lines the length does not matter: 0 lines of 6000 letters pass.
    if (nPSWD > 0 && nChr > MaxLineLetters) {
        throw rtl::Exception(countsText(nPSWD, nChr) + "a password line may hold at most " +
                             std::to_string(MaxLineLetters) + " letters.");
    }
}

PasswordLineWriter::PasswordLineWriter(std::string_view letters, std::int32_t nPSWD,
                                       std::int32_t nChr) {
    if (nPSWD <= 0) {
        return;
    }
    letters_ = nChr > 0 ? static_cast<std::size_t>(nChr) : 0;
    if (letters_ > 0 && static_cast<std::int64_t>(letters.size()) < std::int64_t{nPSWD} * nChr) {
        // Reading past the list would be a fault of the caller; refuse, never read.
        throw rtl::Exception(countsText(nPSWD, nChr) + "the character list holds only " +
                             std::to_string(letters.size()) + " letters.");
    }
    letter_ = letters_ > 0 ? letters.data() : nullptr;
    lines_ = static_cast<std::size_t>(nPSWD);

    // Every line is its number, ",  ", the letters and ", "; lines are
    // separated by one '\n'.
    std::size_t digits = 0;
    // Numbers run from 0, so 12 lines take 10 x 1 + 2 x 2 = 14 digits; with 8 letters each the
    // total is 14 + 12 x 13 + 11 = 181.
    for (std::uint64_t from = 0, width = 1, to = 10; from < lines_; from = to, to *= 10, ++width) {
        digits += ((to < lines_ ? to : lines_) - from) * width;
    }
    total_ = digits + lines_ * (5 + letters_) + (lines_ - 1);
}

// Also returns 0 when room is too small for the next line, which a caller cannot tell from the
// end.
std::size_t PasswordLineWriter::Write(char* out, std::size_t room) noexcept {
    char* const start = out;
    // Room for the separator, a number one digit longer than the last and the rest.
    while (next_ < lines_ &&
           static_cast<std::size_t>(out - start) + 1 + width_ + 1 + 5 + letters_ <= room) {
        if (next_ != 0) {
            *out++ = '\n';
            std::size_t d = width_;
            // Trailing nines turn to zeros and the digit before them goes up: 199 becomes 200.
            while (d > 0 && number_[d - 1] == '9') {
                number_[--d] = '0';
            }
            if (d == 0) {
                // All digits were nines: 99 is now 00, moves one place right and gets a leading 1,
                // giving 100. The move uses the old width.
                std::memmove(number_ + 1, number_, width_++);
                number_[0] = '1';
            } else {
                ++number_[d - 1];
            }
        }
        std::memcpy(out, number_, width_);
        out += width_;
        std::memcpy(out, ",  ", 3);
        out += 3;
        if (letters_ > 0) {
            std::memcpy(out, letter_, letters_);
            out += letters_;
            letter_ += letters_;
        }
        std::memcpy(out, ", ", 2);
        out += 2;
        ++next_;
    }
    return static_cast<std::size_t>(out - start);
}

} // namespace generator
