/*
 * Carries a failure's text in two encodings and converts between text and signed 32-bit integers.
 * TryStrToInt skips blanks, picks the base from the prefix and hands the remaining digits to
 * parseHex or parseDecimal, which report refusal as an empty optional. StrToInt turns that empty
 * result into an EConvertError.
 */
#include "rtl/SysUtils.h"

#include "rtl/Unicode.h"

namespace rtl {

// message_ is declared before utf8_, so it is already filled when ToUtf8 reads it; reversing the
// members would convert an unset string.
Exception::Exception(std::u16string message)
    : message_(std::move(message)), utf8_(ToUtf8(message_)) {}

Exception::Exception(std::string_view utf8Message)
    : message_(FromUtf8(utf8Message)), utf8_(utf8Message) {}

std::string IntToStr(std::int32_t value) {
    // Work on the magnitude as unsigned so that -2147483648 needs no special case.
    const bool negative = value < 0;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (negative) {
        magnitude = 0u - magnitude;
    }
    char digits[11];
    int n = 0;
    // Digits come out lowest first and are reversed below; testing at the end lets 0 yield "0".
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    std::string text;
    text.reserve(static_cast<std::size_t>(n) + 1);
    if (negative) {
        text += '-';
    }
    while (n > 0) {
        text += digits[--n];
    }
    return text;
}

namespace {

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

std::optional<std::int32_t> parseHex(std::u16string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    int significant = 0;
    for (const char16_t c : digits) {
        const int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        // Leading zeros are not counted, so "$0000000001" is 1, while a ninth significant digit is
        // refused before the shift could drop high bits.
        if (significant > 0 || d != 0) {
            if (++significant > 8) {
                return std::nullopt;
            }
        }
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // "$FFFFFFFF" gives -1 and "$80000000" gives -2147483648.
    return static_cast<std::int32_t>(value); // two's complement (C++20)
}

std::optional<std::int32_t> parseDecimal(std::u16string_view digits, bool negative) {
    if (digits.empty()) {
        return std::nullopt;
    }
    // The negative range reaches one further, so "-2147483648" passes and "2147483648" does not.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (const char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10u + static_cast<std::uint64_t>(c - u'0');
        // Checked at each digit, so value stays small enough that the next multiplication cannot
        // overflow 64 bits, however long the text.
        if (value > limit) {
            return std::nullopt;
        }
    }
    const auto magnitude = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::u16string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    const std::u16string_view rest = text.substr(i);
    if (rest.empty()) {
        return std::nullopt;
    }
    if (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X') {
        return parseHex(rest.substr(1));
    }
    if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        return parseHex(rest.substr(2));
    }
    // A sign leads to decimal only: "-$1F" is refused when parseDecimal meets the "$".
    if (rest[0] == u'+' || rest[0] == u'-') {
        return parseDecimal(rest.substr(1), rest[0] == u'-');
    }
    return parseDecimal(rest, false);
}

std::int32_t StrToInt(std::u16string_view text) {
    if (const auto value = TryStrToInt(text)) {
        return *value;
    }
    std::u16string message;
    message.reserve(text.size() + 34);
    message += u"''";
    message += text;
    message += u"'' is not a valid integer value";
    throw EConvertError(std::move(message));
}

} // namespace rtl
