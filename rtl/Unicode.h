#pragma once
// Conversions between the UTF-16 texts the window gives and UTF-8.

#include <string>
#include <string_view>

namespace rtl {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);

} // namespace rtl
