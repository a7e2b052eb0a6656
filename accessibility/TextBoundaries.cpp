/*
 * Finds an item by stepping outwards from an offset, one unit at a time, until an edge is met on
 * each side. The neighbours are found by applying ItemAt() again just outside the item it gave.
 */
#include "accessibility/TextBoundaries.h"

namespace accessibility {

TextSpan ItemAt(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type) {
    const int length = static_cast<int>(text.size());
    if (length == 0 || offset < 0 || offset > length) {
        return {};
    }
    if (offset == length) {
        offset = length - 1;
    }
    QTextBoundaryFinder finder(type, text);
    // Where an item starts or ends; for characters, every boundary.
    const auto edge = [&](int at) {
        // Counting both ends of the text as edges is what stops the two loops.
        if (at <= 0 || at >= length) {
            return true;
        }
        finder.setPosition(at);
        if (!finder.isAtBoundary()) {
            return false;
        }
        return type == QTextBoundaryFinder::Grapheme ||
               (finder.boundaryReasons() &
                (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
    };
    int start = offset;
    while (!edge(start)) {
        --start;
    }
    // Starting one past offset means an item is never empty.
    int end = offset + 1;
    while (!edge(end)) {
        ++end;
    }
    return {start, end};
}

TextSpan ItemBefore(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type) {
    const TextSpan at = ItemAt(text, offset, type);
    // For words in "ab cd", offset 3 gives [3, 5), and the item before it is the space, [2, 3). No
    // item has start -1, which fails the test too.
    return at.start > 0 ? ItemAt(text, at.start - 1, type) : TextSpan{};
}

TextSpan ItemAfter(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type) {
    const TextSpan at = ItemAt(text, offset, type);
    return at.Found() && at.end < text.size() ? ItemAt(text, at.end, type) : TextSpan{};
}

} // namespace accessibility
