#pragma once
// The names the Wayland selections offer plain text under, as TextMimeData
// offers it to Qt: UTF-8 by name first.

#include <cstring>

namespace clipboard {

inline constexpr const char* Utf8Text = "text/plain;charset=utf-8";
inline constexpr const char* PlainText = "text/plain";

inline bool IsText(const char* mimeType) {
    return std::strcmp(mimeType, Utf8Text) == 0 || std::strcmp(mimeType, PlainText) == 0;
}

} // namespace clipboard
