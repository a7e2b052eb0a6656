#pragma once
// The memo's clipboard and selection commands. QsciScintillaBase copies the
// whole selected text into QClipboard::Selection at every change of the
// selection (Editor::ClaimSelection); the ways a large selection is
// made in one step therefore set the selection here and only offer it
// (SelectionOffer): select all, the keys that extend the selection, and a
// shift-click. Copy and cut take one copy (CopiedText). Everything else
// (typing, pasting, dragging, undo) is QsciScintillaBase's own; where the
// compositor has a zwp_primary_selection_device_manager_v1, what
// QsciScintillaBase claims there by itself (a drag, a double click) is
// offered again at once from the program's own thread (WaylandSelection).

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>

#include "clipboard/SelectionText.h"

class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QPointF;
class QsciScintillaBase;

namespace clipboard {

class SelectionOffer;

class MemoClipboard {
public:
    explicit MemoClipboard(QsciScintillaBase& control);
    ~MemoClipboard();
    MemoClipboard(const MemoClipboard&) = delete;
    MemoClipboard& operator=(const MemoClipboard&) = delete;

    // Key presses carried out here: true when one was.
    bool KeyPress(QKeyEvent* event);
    // A shift-click, and the drag that follows it, are carried out here:
    // true when the event was. A middle-click is left to QsciScintillaBase, once
    // the offered selection is fixed as it stands.
    bool MousePress(QMouseEvent* event);
    bool MouseMove(QMouseEvent* event);
    bool MouseRelease(QMouseEvent* event);
    // To be called once QsciScintillaBase::mouseReleaseEvent has run: it
    // claims the selection there without always emitting QSCN_SELCHANGED.
    void ControlReleased();

    void SelectAll();
    // Copying nothing leaves the clipboard as it is.
    void Copy();
    void Cut();

    // What Wayland primary-selection readers are given.
    SelectionSnapshot& PrimarySnapshot() { return snapshot_; }
    // To be called when the program fills the text in bulk with SCN_MODIFIED
    // masked: the selection's copy, taken or being taken, is of the old text.
    void TextFilled() { snapshot_.Forget(); }

    // Data for text QsciScintillaBase copies by itself (toMimeData: a drag,
    // say).
    static QMimeData* MimeFor(const QByteArray& text, bool rectangular);
    // The text of data made here, without conversion; false for other data.
    static bool ReadOwn(const QMimeData* source, QByteArray& text, bool& rectangular);

private:
    bool extend(int move);
    bool plainSelection() const;
    void moveCaretTo(const QPointF& point);
    void offerSelection();
    void claimed(bool selected);

    QsciScintillaBase& control_;
    QPointer<SelectionOffer> offer_;
    bool extendingByMouse_ = false;
    // What Wayland primary-selection readers are given.
    SelectionSnapshot snapshot_;
    QMetaObject::Connection claims_;
};

} // namespace clipboard
