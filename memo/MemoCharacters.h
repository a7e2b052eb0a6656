#pragma once
// Character offsets, as an assistive technology counts them (code points),
// against the memo's byte positions. They go through Scintilla's own index
// of where each line starts in characters, so that each costs a search over
// lines and a walk along one line, whatever the size of the text. The index
// is made the first time an offset is asked for, and dropped whenever the
// program fills the memo: while it exists Scintilla keeps it up to date
// line by line, which a batch of millions of lines must not pay for.
//
// While every character of the text is one byte, as in every batch the
// program writes, offsets are byte positions and no index is needed: it is
// made only once the text holds a character of more than one byte.

#include <cstddef>

class QsciScintillaBase;

namespace memo {

class Characters {
public:
    explicit Characters(QsciScintillaBase& control) : control_(control) {}

    // Characters in the whole text.
    long Count();
    // The byte position of the character at offset, offset clamped to
    // [0, Count()].
    long Position(long offset);
    // The offset of the character at byte position, position clamped to the
    // text and moved back to the start of the character it falls in.
    long Offset(long position);
    // The offset of the first character of a line; the character count for
    // the line after the last.
    long LineOffset(long line);
    // Drops the index; the next question makes it again.
    void Release();
    bool Made() const { return made_; }

    // To be told of all text that enters the document: bytes were added.
    void Added(const char* bytes, std::size_t length);
    // The text is now empty.
    void Emptied();

private:
    void make();

    QsciScintillaBase& control_;
    bool made_ = false;
    bool singleBytes_ = true; // every character so far is one byte
};

} // namespace memo
