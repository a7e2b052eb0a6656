#include "rtl/Unicode.h"

#include <cstdint>

namespace rtl {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

constexpr char32_t Replacement = 0xFFFD;

} // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, Replacement);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    const auto byte = [text](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::uint8_t b0 = byte(i);
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        // The lead byte fixes the length and the range of the second byte,
        // which rules out overlong forms, surrogates and values above
        // U+10FFFF; every later byte is 80..BF (the Unicode Standard's table
        // of well-formed UTF-8).
        std::size_t extra = 0;
        char32_t c = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, c = b0 & 0x0F;
            low = b0 == 0xE0 ? 0xA0 : low;
            high = b0 == 0xED ? 0x9F : high;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, c = b0 & 0x07;
            low = b0 == 0xF0 ? 0x90 : low;
            high = b0 == 0xF4 ? 0x8F : high;
        } else {
            // 80..C1 and F5..FF never start a character.
            out += static_cast<char16_t>(Replacement);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= extra && i + j < text.size(); ++j) {
            const std::uint8_t b = byte(i + j);
            if (b < low || b > high) {
                break;
            }
            c = (c << 6) | (b & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        // A sequence cut short gives one U+FFFD for the longest start of a
        // character it has, and the byte that cut it is read afresh.
        appendUtf16(out, j > extra ? c : Replacement);
        i += j;
    }
    return out;
}

} // namespace rtl
