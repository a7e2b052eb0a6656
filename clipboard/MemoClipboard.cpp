#include "clipboard/MemoClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <Qsci/qsciscintillabase.h>

#include <memory>
#include <utility>

#include "clipboard/CompositorSelection.h"
#include "clipboard/CopiedText.h"
#include "clipboard/SelectionOffer.h"
#include "clipboard/SelectionText.h"

namespace clipboard {

namespace {

using Sci = QsciScintillaBase;

enum class Command { SelectAll, Copy, Cut, Extend };

struct Binding {
    int key;
    int modifiers;
    Command command;
    int move; // for Extend: the same move without extending
};

constexpr int Shift = Sci::SCMOD_SHIFT;
constexpr int Ctrl = Sci::SCMOD_CTRL;

// Scintilla's default keys for these commands (KeyMap.cxx), and every key
// with which it extends a plain selection.
constexpr Binding Bindings[] = {
    {'A', Ctrl, Command::SelectAll, 0},
    {'C', Ctrl, Command::Copy, 0},
    {Sci::SCK_INSERT, Ctrl, Command::Copy, 0},
    {'X', Ctrl, Command::Cut, 0},
    {Sci::SCK_DELETE, Shift, Command::Cut, 0},
    {Sci::SCK_DOWN, Shift, Command::Extend, Sci::SCI_LINEDOWN},
    {Sci::SCK_UP, Shift, Command::Extend, Sci::SCI_LINEUP},
    {'[', Ctrl | Shift, Command::Extend, Sci::SCI_PARAUP},
    {']', Ctrl | Shift, Command::Extend, Sci::SCI_PARADOWN},
    {Sci::SCK_LEFT, Shift, Command::Extend, Sci::SCI_CHARLEFT},
    {Sci::SCK_LEFT, Ctrl | Shift, Command::Extend, Sci::SCI_WORDLEFT},
    {Sci::SCK_RIGHT, Shift, Command::Extend, Sci::SCI_CHARRIGHT},
    {Sci::SCK_RIGHT, Ctrl | Shift, Command::Extend, Sci::SCI_WORDRIGHT},
    {'/', Ctrl | Shift, Command::Extend, Sci::SCI_WORDPARTLEFT},
    {'\\', Ctrl | Shift, Command::Extend, Sci::SCI_WORDPARTRIGHT},
    {Sci::SCK_HOME, Shift, Command::Extend, Sci::SCI_VCHOME},
    {Sci::SCK_HOME, Ctrl | Shift, Command::Extend, Sci::SCI_DOCUMENTSTART},
    {Sci::SCK_END, Shift, Command::Extend, Sci::SCI_LINEEND},
    {Sci::SCK_END, Ctrl | Shift, Command::Extend, Sci::SCI_DOCUMENTEND},
    {Sci::SCK_PRIOR, Shift, Command::Extend, Sci::SCI_PAGEUP},
    {Sci::SCK_NEXT, Shift, Command::Extend, Sci::SCI_PAGEDOWN},
};

// The key and modifiers as QsciScintillaBase::keyPressEvent reads a key
// press.
std::pair<int, int> controlKey(const QKeyEvent& event) {
    int modifiers = 0;
    const Qt::KeyboardModifiers held = event.modifiers();
    modifiers |= held & Qt::ShiftModifier ? Sci::SCMOD_SHIFT : 0;
    modifiers |= held & Qt::ControlModifier ? Sci::SCMOD_CTRL : 0;
    modifiers |= held & Qt::AltModifier ? Sci::SCMOD_ALT : 0;
    modifiers |= held & Qt::MetaModifier ? Sci::SCMOD_META : 0;
    const int key = Sci::commandKey(event.key(), modifiers);
    return {key, modifiers};
}

} // namespace

MemoClipboard::MemoClipboard(QsciScintillaBase& control) : control_(control), snapshot_(control) {
    // QsciScintillaBase claims QClipboard::Selection itself, with a copy of
    // the selected text, whenever it sets a selection: at each step of a
    // drag, a double or triple click, a block selection, a selection set
    // through its messages. It says so with QSCN_SELCHANGED, for this widget
    // only: the one place that sees every claim. A mouse release would miss
    // the claims made without the mouse, and QClipboard::changed comes for
    // every widget and every other program as well. Queued, so that the
    // offer follows QWaylandClipboard's, in whichever order QsciScintillaBase
    // makes its claim and tells of it.
    claims_ = QObject::connect(
        &control, &QsciScintillaBase::QSCN_SELCHANGED, &control,
        [this](bool selected) { claimed(selected); }, Qt::QueuedConnection);
}

MemoClipboard::~MemoClipboard() {
    // The QsciScintillaBase outlives this part of the memo (a member of
    // TMemo), and QSCN_SELCHANGED must not reach it once gone.
    QObject::disconnect(claims_);
}

bool MemoClipboard::KeyPress(QKeyEvent* event) {
    const auto [key, modifiers] = controlKey(*event);
    if (key == 0) {
        return false;
    }
    for (const Binding& binding : Bindings) {
        if (binding.key != key || binding.modifiers != modifiers) {
            continue;
        }
        switch (binding.command) {
        case Command::SelectAll:
            SelectAll();
            break;
        case Command::Copy:
            Copy();
            break;
        case Command::Cut:
            Cut();
            break;
        case Command::Extend:
            if (!extend(binding.move)) {
                return false;
            }
            break;
        }
        event->accept();
        return true;
    }
    return false;
}

bool MemoClipboard::MousePress(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        if (offer_ && QGuiApplication::clipboard()->mimeData(QClipboard::Selection) == offer_) {
            offer_->Freeze();
        }
        return false;
    }
    const Qt::KeyboardModifiers held = event->modifiers();
    if (event->button() != Qt::LeftButton || !(held & Qt::ShiftModifier) ||
        (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || !plainSelection()) {
        return false;
    }
    control_.setFocus(Qt::MouseFocusReason);
    extendingByMouse_ = true;
    moveCaretTo(event->position());
    event->accept();
    return true;
}

bool MemoClipboard::MouseMove(QMouseEvent* event) {
    if (!extendingByMouse_) {
        return false;
    }
    if (event->buttons() & Qt::LeftButton) {
        moveCaretTo(event->position());
    }
    event->accept();
    return true;
}

bool MemoClipboard::MouseRelease(QMouseEvent* event) {
    if (!extendingByMouse_) {
        return false;
    }
    if (event->button() == Qt::LeftButton) {
        extendingByMouse_ = false;
        moveCaretTo(event->position()); // where the button came up, as Scintilla does
        offerSelection();
    }
    event->accept();
    return true;
}

void MemoClipboard::SelectAll() {
    // As SCI_SELECTALL selects: the caret at the start, nothing scrolled.
    control_.SendScintilla(Sci::SCI_CLEARSELECTIONS);
    control_.SendScintilla(Sci::SCI_SETSELECTIONNANCHOR, 0UL,
                           control_.SendScintilla(Sci::SCI_GETLENGTH));
    offerSelection();
}

void MemoClipboard::Copy() {
    if (!HasSelection(control_)) {
        return;
    }
    auto copied = std::make_unique<CopiedText>(
        SelectionTextSize(control_), SelectionIsRectangular(control_),
        [this](const CopiedText::PieceTaker& take) { ReadSelection(control_, take); });
    // Through the compositor, served from a thread of its own: no reader can
    // hold the window. Once that thread has ended, QClipboard takes the copy.
    if (OfferCopyThroughCompositor(copied->Bytes(), copied->Rectangular())) {
        return;
    }
    copied->ReleaseWhenReplaced(QClipboard::Clipboard);
    QGuiApplication::clipboard()->setMimeData(copied.release(), QClipboard::Clipboard);
}

void MemoClipboard::Cut() {
    if (control_.SendScintilla(Sci::SCI_GETREADONLY) || !HasSelection(control_)) {
        return;
    }
    Copy();
    control_.SendScintilla(Sci::SCI_CLEAR);
}

QMimeData* MemoClipboard::MimeFor(const QByteArray& text, bool rectangular) {
    return new CopiedText(text, rectangular);
}

bool MemoClipboard::ReadOwn(const QMimeData* source, QByteArray& text, bool& rectangular) {
    const auto* own = qobject_cast<const TextMimeData*>(source);
    if (!own) {
        return false;
    }
    rectangular = own->HasText() && own->Rectangular();
    text = own->Text();
    return true;
}

bool MemoClipboard::plainSelection() const {
    return !SelectionIsRectangular(control_) && control_.SendScintilla(Sci::SCI_GETSELECTIONS) == 1;
}

bool MemoClipboard::extend(int move) {
    if (!plainSelection()) {
        return false; // a block or several ranges: Scintilla's own way
    }
    const long anchor = control_.SendScintilla(Sci::SCI_GETANCHOR);
    const long caret = control_.SendScintilla(Sci::SCI_GETCURRENTPOS);
    // The move made from the caret alone, so that Scintilla, seeing no
    // selection, copies nothing; then the anchor comes back.
    control_.SendScintilla(Sci::SCI_SETSELECTION, static_cast<unsigned long>(caret), caret);
    control_.SendScintilla(static_cast<unsigned int>(move));
    control_.SendScintilla(Sci::SCI_SETSELECTIONNANCHOR, 0UL, anchor);
    offerSelection();
    return true;
}

void MemoClipboard::moveCaretTo(const QPointF& point) {
    // A point left of the text gives a negative x, which SCI_POSITIONFROMPOINT reads
    // back from its unsigned argument.
    const auto x = static_cast<long>(point.x());
    const long position = control_.SendScintilla(
        Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(x), static_cast<long>(point.y()));
    control_.SendScintilla(Sci::SCI_SETSELECTIONNCARET, 0UL, position);
    control_.SendScintilla(Sci::SCI_SCROLLCARET);
}

void MemoClipboard::ControlReleased() {
    claimed(HasSelection(control_));
}

void MemoClipboard::claimed(bool selected) {
    // QWaylandPrimarySelectionSourceV1 writes a transfer whole on the
    // window's thread, so a stalled reader would hold the window: ours
    // replaces it at once. It takes no copy; QsciScintillaBase's was already
    // made. On X11, and where the compositor has no
    // zwp_primary_selection_device_manager_v1, the claim stands.
    if (selected && CompositorKeepsPrimary()) {
        offerSelection();
    }
}

void MemoClipboard::offerSelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !HasSelection(control_)) {
        return;
    }
    // Through the compositor, served from a thread of its own, the bytes
    // taken only when a reader asks: no reader can hold the window.
    if (OfferPrimaryThroughCompositor(&control_, snapshot_)) {
        return;
    }
    // An offer in place reads the selection whenever it is asked.
    if (offer_ && !offer_->Frozen() && clipboard->mimeData(QClipboard::Selection) == offer_) {
        return;
    }
    auto* offer = new SelectionOffer(control_);
    offer->ReleaseWhenReplaced(QClipboard::Selection);
    clipboard->setMimeData(offer, QClipboard::Selection);
    offer_ = offer;
}

} // namespace clipboard
