#pragma once
// The news of each change a user makes to the memo's text (typing, pasting,
// deleting, undoing), for the character offsets and for an assistive
// technology.
//
// QScintilla's own news of a change (QsciAccessibleScintillaBase::
// textInserted, on every SCN_MODIFIED that inserts or deletes) carries its offset in characters,
// counted from the start of the text on every change, whether or not anything listens: after a
// batch of millions of lines each key typed would cost most of a second. So the memo takes only
// SC_MOD_BEFOREINSERT and SC_MOD_BEFOREDELETE, which carry the byte position, and turns that into
// an offset through the character offsets (free while the text is all single bytes, a search of the
// line index otherwise); an inserted text is read once it is in.

#include <optional>

class TMemo;

namespace memo {

class Characters;

class MemoChanges {
public:
    MemoChanges(TMemo& memo, Characters& characters) : memo_(memo), characters_(characters) {}

    // The SCN_MODIFIED notices (SCI_SETMODEVENTMASK) this needs, and no
    // others.
    static long Notices();
    // To be handed each of those notices.
    void Before(long position, int type, long length);
    // Finishes with an insertion that has been made: before anything is asked
    // of the character offsets, and before the program changes the text
    // itself. Otherwise it happens when the event loop next runs.
    void Settle();

private:
    struct Insertion {
        long position;
        long length;
        long offset; // in characters; -1 when no one listened
    };

    TMemo& memo_;
    Characters& characters_;
    std::optional<Insertion> pending_;
    bool queued_ = false;
};

} // namespace memo
