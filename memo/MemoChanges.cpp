/*
 * Turns the control's notices of coming changes into accessibility events and feeds inserted bytes
 * to the character offsets. A deletion is announced at once, while its text can still be read. An
 * insertion has no bytes to read yet, so Before only records it; Settle finishes it on the next
 * notice, from the queued call or when called directly.
 */
#include "memo/MemoChanges.h"

#include "controls/Accessibility.h"
#include "memo/Memo.h"

#include <QAccessible>

#include <algorithm>

namespace memo {

long MemoChanges::Notices() {
    return QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;
}

void MemoChanges::Before(long position, int type, long length) {
    // Changes come one after another: the one before is in by now.
    Settle();
    const bool listening = controls::Accessibility::Active();
    if (type & QsciScintillaBase::SC_MOD_BEFOREINSERT) {
        // An offset of -1 also keeps Settle from announcing this insertion if a listener turns up
        // in the meantime.
        pending_ = Insertion{position, length, listening ? characters_.Offset(position) : -1};
        // One queued call is enough: if Settle has run earlier, it finds nothing pending and
        // returns.
        if (!queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(
                &memo_,
                [this] {
                    queued_ = false;
                    Settle();
                },
                Qt::QueuedConnection);
        }
    } else if ((type & QsciScintillaBase::SC_MOD_BEFOREDELETE) && listening) {
        QAccessibleTextRemoveEvent event(&memo_, static_cast<int>(characters_.Offset(position)),
                                         memo_.Announced(position, position + length));
        controls::Accessibility::Notify(event);
    }
}

void MemoChanges::Settle() {
    if (!pending_) {
        return;
    }
    const Insertion done = *pending_;
    // Cleared before the calls below, so that a Settle reached from within the notification
    // returns at once.
    pending_.reset();
    const long end = std::min(done.position + done.length,
                              memo_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (end <= done.position) {
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(
        memo_.SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER,
                            static_cast<unsigned long>(done.position), end - done.position));
    // Needed even when nobody listens, or a later offset could wrongly count a wide character as
    // one byte.
    characters_.Added(bytes, static_cast<std::size_t>(end - done.position));
    if (done.offset >= 0 && controls::Accessibility::Active()) {
        QAccessibleTextInsertEvent event(&memo_, static_cast<int>(done.offset),
                                         memo_.Announced(done.position, end));
        controls::Accessibility::Notify(event);
    }
}

} // namespace memo
