#include "memo/MemoCharacters.h"

#include <Qsci/qsciscintillabase.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
constexpr long Utf32 = QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32;
} // namespace

namespace memo {

void Characters::make() {
    if (!made_) {
        // Counted by Scintilla, which also keeps the count of every line
        // up to date as the user types.
        control_.SendScintilla(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX, Utf32);
        // The control counts allocations, so made_ lets only one through; a second would keep the
        // index alive after Release.
        made_ = true;
    }
}

void Characters::Release() {
    if (made_) {
        control_.SendScintilla(QsciScintillaBase::SCI_RELEASELINECHARACTERINDEX, Utf32);
        made_ = false;
    }
}

void Characters::Added(const char* bytes, std::size_t length) {
    // Once a wide character has been seen there is nothing more to learn: the flag returns only
    // with Emptied, even if that character is deleted, which costs speed but not correctness.
    if (!singleBytes_) {
        return;
    }
    // Eight bytes at a time: a batch passes through here whole.
    constexpr std::uint64_t HighBits = 0x8080808080808080u;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        // In UTF-8 each byte of a multi-byte character has its top bit set, so OR-ing all bytes
        // and testing those bits once is enough. For é, the bytes C3 A9 leave 0x80 set and
        // singleBytes_ becomes false; the tail loop gathers its bytes in the lowest byte of high,
        // which the mask covers too.
        high |= word;
    }
    for (; i < length; ++i) {
        high |= static_cast<unsigned char>(bytes[i]);
    }
    singleBytes_ = (high & HighBits) == 0;
}

void Characters::Emptied() {
    Release();
    singleBytes_ = true;
}

long Characters::Count() {
    const long length = control_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (length == 0 || singleBytes_) {
        return length;
    }
    make();
    // Lines count from 0, so the line count names the line after the last, whose index position is
    // the total number of characters.
    const long lines = control_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    return control_.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE,
                                  static_cast<unsigned long>(lines), Utf32);
}

long Characters::LineOffset(long line) {
    const long lines = control_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    if (line >= lines) {
        return Count();
    }
    if (line <= 0) {
        return 0;
    }
    if (singleBytes_) {
        return control_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                      static_cast<unsigned long>(line));
    }
    make();
    return control_.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE,
                                  static_cast<unsigned long>(line), Utf32);
}

long Characters::Position(long offset) {
    if (offset <= 0) {
        return 0;
    }
    // Count also makes the index when it is needed, so the index queries below can rely on it.
    const long count = Count();
    if (offset >= count) {
        return control_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    }
    if (singleBytes_) {
        return offset;
    }
    const long line = control_.SendScintilla(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION,
                                             static_cast<unsigned long>(offset), Utf32);
    const long lineOffset = control_.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE,
                                                   static_cast<unsigned long>(line), Utf32);
    const long lineStart = control_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                  static_cast<unsigned long>(line));
    return control_.SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVE,
                                  static_cast<unsigned long>(lineStart), offset - lineOffset);
}

long Characters::Offset(long position) {
    const long length = control_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    position = std::clamp(position, 0L, length);
    if (position == 0 || singleBytes_) {
        return position;
    }
    if (position < length) {
        // The start of the character the position falls in.
        const long after = control_.SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER,
                                                  static_cast<unsigned long>(position));
        // In "aé", position 2 lies inside é, which starts at byte 1: stepping forward gives 3 and
        // back again 1, so the offset becomes 1.
        position = std::min(position, control_.SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE,
                                                             static_cast<unsigned long>(after)));
    }
    make();
    const long line = control_.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                             static_cast<unsigned long>(position));
    const long lineStart = control_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                  static_cast<unsigned long>(line));
    const long lineOffset = control_.SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE,
                                                   static_cast<unsigned long>(line), Utf32);
    return lineOffset + control_.SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS,
                                               static_cast<unsigned long>(lineStart), position);
}

} // namespace memo
