#pragma once
// Conversions between the UTF-16 texts the window gives and UTF-8. Written
// here because this layer has no Qt, and the standard library's own
// converter (std::codecvt_utf8_utf16) is deprecated and fails on malformed
// input instead of replacing it.

#include <string>
#include <string_view>

namespace rtl {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Malformed input becomes U+FFFD, one for each longest start of a
// well-formed sequence and one for each byte that starts none, as the
// Unicode Standard recommends.
std::u16string FromUtf8(std::string_view text);

} // namespace rtl
