#pragma once
// Shared by the fuzz target and the always-on cross-check: how input bytes
// become a text, and the comparison of the run-time conversion with the
// reference on one text.

#include "ReferenceStrToInt.h"
#include "rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace fuzzcheck {

// The first byte chooses how the rest is read: odd means one character per
// byte (Latin-1 widened), which lets the fuzzer build ASCII structure
// quickly; even means UTF-16 code units, two bytes little-endian, an odd
// trailing byte dropped, which reaches every code unit including lone
// surrogates. No input at all is the empty text.
inline std::u16string DecodeInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    if (size == 0) {
        return text;
    }
    const bool bytes = (data[0] & 1u) != 0;
    ++data;
    --size;
    if (bytes) {
        for (std::size_t i = 0; i < size; ++i) {
            text += static_cast<char16_t>(data[i]);
        }
    } else {
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        }
    }
    return text;
}

// Readable form for reports: printable ASCII as is, everything else escaped.
inline std::string Describe(std::u16string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += hex[(c >> shift) & 0xF];
            }
        }
    }
    out += '"';
    return out;
}

inline std::string Describe(const std::optional<std::int32_t>& value) {
    return value ? std::to_string(*value) : std::string("refused");
}

// Nothing when the run-time layer agrees with the reference on text, else
// what differed.
inline std::optional<std::string> FindMismatch(std::u16string_view text) {
    const std::optional<std::int32_t> expected = reference::TryStrToInt(text);
    const std::optional<std::int32_t> actual = rtl::TryStrToInt(text);
    const std::string input = Describe(text);
    if (actual != expected) {
        return "TryStrToInt(" + input + ") gave " + Describe(actual) + ", expected " +
               Describe(expected);
    }
    try {
        const std::int32_t value = rtl::StrToInt(text);
        if (!expected || value != *expected) {
            return "StrToInt(" + input + ") returned " + std::to_string(value) + ", expected " +
                   Describe(expected);
        }
    } catch (const rtl::EConvertError& e) {
        if (expected) {
            return "StrToInt(" + input + ") threw, expected " + Describe(expected);
        }
        if (typeid(e) != typeid(rtl::EConvertError)) {
            return "StrToInt(" + input + ") threw a class derived from EConvertError";
        }
        if (e.Message() != reference::RefusalMessage(text)) {
            return "StrToInt(" + input + ") message " + Describe(e.Message()) + ", expected " +
                   Describe(reference::RefusalMessage(text));
        }
    } catch (...) {
        return "StrToInt(" + input + ") threw something other than EConvertError";
    }
    return std::nullopt;
}

} // namespace fuzzcheck
