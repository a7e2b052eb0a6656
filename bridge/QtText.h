#pragma once
// Texts between the toolkit's strings and the run-time layer's UTF-16 ones.

#include <QString>

#include <string>
#include <string_view>

namespace bridge {

// A view of the string's UTF-16 units; valid while text lives unchanged.
inline std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
    return text.toStdU16String();
}

} // namespace bridge
