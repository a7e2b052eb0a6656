#include "generator/PasswordBatch.h"

#include <cstring>
#include <limits>

#include "rtl/SysUtils.h"

namespace gen {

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
    if (nPSWD > 0 && nChr > MaxLineLetters) {
        throw rtl::Exception(countsText(nPSWD, nChr) + "a password line may hold at most " +
                             std::to_string(MaxLineLetters) + " letters.");
    }
}

std::string BuildPasswordLines(const CharList& items, std::int32_t nPSWD, std::int32_t nChr) {
    std::string text;
    if (nPSWD <= 0) {
        return text;
    }
    const std::size_t letters = nChr > 0 ? static_cast<std::size_t>(nChr) : 0;
    if (letters > 0 && static_cast<std::int64_t>(items.Count()) < std::int64_t{nPSWD} * nChr) {
        // Reading past the list would be a fault of the caller; refuse, never read.
        throw rtl::Exception(countsText(nPSWD, nChr) + "the character list holds only " +
                             rtl::IntToStr(items.Count()) + " letters.");
    }

    // Exact size first: every line is its number, ",  ", the letters and ", ",
    // and lines are separated by one '\n'.
    std::size_t digitsTotal = 0;
    for (std::uint64_t from = 0, width = 1, to = 10; from < static_cast<std::uint64_t>(nPSWD);
         from = to, to *= 10, ++width) {
        const std::uint64_t last = to < static_cast<std::uint64_t>(nPSWD) ? to : nPSWD;
        digitsTotal += (last - from) * width;
    }
    const auto lines = static_cast<std::size_t>(nPSWD);
    text.resize(digitsTotal + lines * (5 + letters) + (lines - 1));

    // The line number is kept as decimal text and counted up in place.
    char number[12] = {'0'};
    std::size_t width = 1;
    char* out = text.data();
    const char* letter = letters > 0 ? items.Span(0, 0).data() : nullptr;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i != 0) {
            *out++ = '\n';
            std::size_t d = width;
            while (d > 0 && number[d - 1] == '9') {
                number[--d] = '0';
            }
            if (d == 0) {
                std::memmove(number + 1, number, width++);
                number[0] = '1';
            } else {
                ++number[d - 1];
            }
        }
        std::memcpy(out, number, width);
        out += width;
        std::memcpy(out, ",  ", 3);
        out += 3;
        if (letters > 0) {
            std::memcpy(out, letter, letters);
            out += letters;
            letter += letters;
        }
        std::memcpy(out, ", ", 2);
        out += 2;
    }
    return text;
}

} // namespace gen
