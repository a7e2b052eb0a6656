#pragma once
// A second, deliberately plain reading of the integer conversion rules, used
// only to check rtl::TryStrToInt. It works on whole strings (strip, split,
// compare as text) rather than digit by digit, so that a slip in one is
// unlikely to be repeated in the other. Speed does not matter here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reference {

inline bool isDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

inline bool isHexDigit(char16_t c) {
    return isDecimalDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

inline std::int64_t hexDigitValue(char16_t c) {
    if (isDecimalDigit(c)) {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return 10 + (c - u'A');
    }
    return 10 + (c - u'a');
}

inline std::u16string withoutLeadingZeros(std::u16string digits) {
    const auto first = digits.find_first_not_of(u'0');
    return first == std::u16string::npos ? std::u16string{} : digits.substr(first);
}

// Digits after a hexadecimal prefix.
inline std::optional<std::int32_t> hexadecimal(const std::u16string& digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char16_t c : digits) {
        if (!isHexDigit(c)) {
            return std::nullopt;
        }
    }
    const std::u16string significant = withoutLeadingZeros(digits);
    if (significant.size() > 8) {
        return std::nullopt;
    }
    // At most eight digits: the value fits in 32 bits, so int64 cannot overflow.
    std::int64_t value = 0;
    for (const char16_t c : significant) {
        value = value * 16 + hexDigitValue(c);
    }
    // The top bit set means a negative number (two's complement of 32 bits).
    if (value >= 0x80000000LL) {
        value -= 0x100000000LL;
    }
    return static_cast<std::int32_t>(value);
}

// Digits after an optional sign.
inline std::optional<std::int32_t> decimal(const std::u16string& digits, bool negative) {
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char16_t c : digits) {
        if (!isDecimalDigit(c)) {
            return std::nullopt;
        }
    }
    const std::u16string significant = withoutLeadingZeros(digits);
    // Compare against the bound as text: same length, so the order of the
    // strings is the order of the numbers.
    const std::u16string bound = negative ? u"2147483648" : u"2147483647";
    if (significant.size() > bound.size() ||
        (significant.size() == bound.size() && significant > bound)) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (const char16_t c : significant) {
        magnitude = magnitude * 10 + (c - u'0');
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

inline std::optional<std::int32_t> TryStrToInt(std::u16string_view input) {
    std::u16string text(input);

    // Leading blanks go; only U+0020 is a blank.
    const auto start = text.find_first_not_of(u' ');
    if (start == std::u16string::npos) {
        return std::nullopt;
    }
    text.erase(0, start);

    // Longer prefixes first, so that "0x" is not read as the decimal "0".
    for (const std::u16string prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        if (text.starts_with(prefix)) {
            return hexadecimal(text.substr(prefix.size()));
        }
    }
    if (text.starts_with(u'-')) {
        return decimal(text.substr(1), true);
    }
    if (text.starts_with(u'+')) {
        return decimal(text.substr(1), false);
    }
    return decimal(text, false);
}

// What the refusal says, built independently of the run-time layer.
inline std::u16string RefusalMessage(std::u16string_view input) {
    return u"''" + std::u16string(input) + u"'' is not a valid integer value";
}

} // namespace reference
