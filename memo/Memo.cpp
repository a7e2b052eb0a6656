#include "memo/Memo.h"

#include "clipboard/SelectionText.h"
#include "controls/Accessibility.h"
#include "memo/InputMethodText.h"
#include "memo/MemoChanges.h"
#include "memo/MemoMenu.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>

#include <algorithm>
#include <cstdint>

TMemo::TMemo(QWidget* parent) : QsciScintillaBase(parent) {
    // A document that keeps no style byte per character: plain text is never
    // styled, and a large batch needs half the memory without them.
    void* document = reinterpret_cast<void*>(
        SendScintilla(SCI_CREATEDOCUMENT, 0UL, long{SC_DOCUMENTOPTION_STYLES_NONE}));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
    // A memo, not a code editor: no margins, no folding, no caret line, no
    // indentation guides; Tab is for moving the focus.
    for (int margin = 0; margin < 5; ++margin) {
        SendScintilla(SCI_SETMARGINWIDTHN, margin, 0L);
    }
    SendScintilla(SCI_SETMARGINLEFT, 0, 2L);
    SendScintilla(SCI_SETMARGINRIGHT, 0, 2L);
    SendScintilla(SCI_SETTABINDENTS, 0L);
    SendScintilla(SCI_SETINDENTATIONGUIDES, SC_IV_NONE);
    SendScintilla(SCI_SETEOLMODE, SC_EOL_LF);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    setFocusPolicy(Qt::StrongFocus);
    applyFont();
    // Typed, pasted, deleted or undone text: only the notice before each
    // change (see MemoChanges).
    SendScintilla(SCI_SETMODEVENTMASK, memo::MemoChanges::Notices());
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length) {
                changes_.Before(position, type, length);
            });
}

memo::Characters& TMemo::Characters() {
    changes_.Settle();
    return characters_;
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const bool forward =
            event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        event->accept();
        return;
    }
    if (clipboard_.KeyPress(event)) {
        return;
    }
    QsciScintillaBase::keyPressEvent(event);
}

void TMemo::mousePressEvent(QMouseEvent* event) {
    if (clipboard_.MousePress(event)) {
        return;
    }
    // Alt and a drag select a block, as in other editors; Scintilla takes
    // Ctrl for it on Linux (SCI_SETRECTANGULARSELECTIONMODIFIER's default).
    const Qt::KeyboardModifiers held = event->modifiers();
    if (event->button() == Qt::LeftButton && (held & Qt::AltModifier) &&
        !(held & Qt::ControlModifier)) {
        QMouseEvent block(event->type(), event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(),
                          (held & ~Qt::AltModifier) | Qt::ControlModifier, event->pointingDevice());
        QsciScintillaBase::mousePressEvent(&block);
        event->setAccepted(block.isAccepted());
        return;
    }
    QsciScintillaBase::mousePressEvent(event);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    if (clipboard_.MousePress(event)) {
        return;
    }
    QsciScintillaBase::mouseDoubleClickEvent(event);
}

void TMemo::mouseMoveEvent(QMouseEvent* event) {
    if (clipboard_.MouseMove(event)) {
        return;
    }
    QsciScintillaBase::mouseMoveEvent(event);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
    if (clipboard_.MouseRelease(event)) {
        return;
    }
    QsciScintillaBase::mouseReleaseEvent(event);
    clipboard_.ControlReleased();
}

void TMemo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = memo::NewMemoMenu(*this, clipboard_, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMimeData* TMemo::toMimeData(const QByteArray& text, bool rectangular) const {
    return clipboard::MemoClipboard::MimeFor(text, rectangular);
}

QByteArray TMemo::fromMimeData(const QMimeData* source, bool& rectangular) const {
    QByteArray text;
    if (clipboard::MemoClipboard::ReadOwn(source, text, rectangular)) {
        return text;
    }
    return QsciScintillaBase::fromMimeData(source, rectangular);
}

void TMemo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        applyFont();
    }
    QsciScintillaBase::changeEvent(event);
}

void TMemo::applyFont() {
    const QFont f = font();
    // SCI_STYLESETFONT takes a face name it can find, SCI_STYLESETSIZEFRACTIONAL
    // a size in points: give them the face that will really be used
    // (QFontInfo) and the widget's pixel size.
    const QByteArray face = QFontInfo(f).family().toUtf8();
    const qreal pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    const qreal points = pixels * 72.0 / logicalDpiY();
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, face.constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT,
                  static_cast<long>(points * int{SC_FONT_SIZE_MULTIPLIER} + 0.5));
    SendScintilla(SCI_STYLESETBOLD, STYLE_DEFAULT, static_cast<long>(f.bold()));
    SendScintilla(SCI_STYLECLEARALL);
}

namespace {

// Bytes of a bulk fill handed to SCI_APPENDTEXT at a time.
constexpr std::size_t PieceSize = std::size_t{1} << 17;
// Bytes left free after a bulk fill for typing.
constexpr std::size_t TypingRoom = std::size_t{1} << 16;
// How much of the changed text an assistive technology is handed with the
// news of a change: a default batch whole, and for any larger one a bounded
// part, so that telling costs the same for every batch. A screen reader
// reads the rest through the memo's QAccessibleTextInterface.
constexpr long AnnouncedBytes = 64 * 1024;

} // namespace

void TMemo::changeText(bool replace, const std::string* head, std::size_t total,
                       std::size_t minRoom, const memo::Lines::LineWriter* write) {
    changes_.Settle();
    const bool listening = controls::Accessibility::Active();
    const long before = SendScintilla(SCI_GETLENGTH);
    const QString removed = listening && replace ? Announced(0, before) : QString();
    const long start = replace ? 0 : before;
    // Where the new lines start, in characters.
    const long startOffset = listening && start > 0 ? characters_.Count() : 0;
    // The character index is not kept up to date line by line while the
    // program fills the memo; the next question of an assistive technology
    // makes it again, if it is needed.
    characters_.Release();
    if (replace) {
        characters_.Emptied();
    }
    // Kept out of the undo history, and without SCN_MODIFIED per piece:
    // QsciAccessibleScintillaBase would copy and convert each piece's text
    // for an assistive technology, and the one notice below replaces them all.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
    const long mask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0L);
    // Nor does SelectionSnapshot hear of it: a run of the same counts gives
    // a text of the same length, which it would take for the old one.
    clipboard_.TextFilled();
    const auto restore = qScopeGuard([this, mask] {
        SendScintilla(SCI_SETMODEVENTMASK, mask);
        SendScintilla(SCI_EMPTYUNDOBUFFER);
        SendScintilla(SCI_SETUNDOCOLLECTION, 1L);
    });

    // QsciScintillaBase takes a text behind a uintptr_t: on Windows an
    // unsigned long is narrower, and the call would be ambiguous.
    if (replace) {
        SendScintilla(SCI_SETTEXT, std::uintptr_t{0}, "");
    }
    if (head) {
        // A new line goes after the last one; an empty memo has none.
        if (SendScintilla(SCI_GETLENGTH) > 0) {
            SendScintilla(SCI_APPENDTEXT, std::uintptr_t{1}, "\n");
        }
        SendScintilla(SCI_APPENDTEXT, static_cast<std::uintptr_t>(head->size()), head->data());
        characters_.Added(head->data(), head->size());
    }
    if (write && total > 0) {
        const long length = SendScintilla(SCI_GETLENGTH);
        // One allocation for the whole text instead of growing piece by piece,
        // with room for what the user types next: without it the first
        // character typed after a large batch makes Scintilla's gap buffer copy the
        // whole text into a larger block, holding both for a moment.
        SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(static_cast<std::size_t>(length) +
                                                               total + TypingRoom));
        const std::size_t room = std::max(PieceSize, minRoom + 1);
        piece_.Clear();
        char* const piece = piece_.Reserve(room);
        std::size_t at = 0;
        if (length > 0) {
            piece[at++] = '\n'; // the first new line goes after the last one
        }
        while (const std::size_t n = (*write)(piece + at, room - at)) {
            Q_ASSERT_X(n <= room - at, "TMemo", "a line writer wrote past the room it was given");
            SendScintilla(SCI_APPENDTEXT, static_cast<std::uintptr_t>(at + n), piece);
            characters_.Added(piece, at + n);
            at = 0;
        }
    }

    if (listening) {
        const QString inserted = Announced(start, SendScintilla(SCI_GETLENGTH));
        if (!removed.isEmpty() || !inserted.isEmpty()) {
            QAccessibleTextUpdateEvent event(this, static_cast<int>(startOffset), removed,
                                             inserted);
            controls::Accessibility::Notify(event);
        }
    }
}

QString TMemo::Announced(long from, long to) const {
    const long length = std::min(SendScintilla(SCI_GETLENGTH), to);
    from = std::clamp(from, 0L, length);
    to = std::min(length, from + AnnouncedBytes);
    // One byte more than is taken, to see whether a character would be cut.
    const long span = std::min(length, to + 1) - from;
    const auto* text = reinterpret_cast<const unsigned char*>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), span));
    if (to < length) {
        // Never half a character: back off to the start of the one cut.
        to = clipboard::CharacterStart([text, from](long i) { return text[i - from]; }, from, to);
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(text), to - from);
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    // As much as an assistive technology is handed at once.
    if (auto answer = memo::InputMethodAnswer(*this, query, AnnouncedBytes)) {
        return *answer;
    }
    return QsciScintillaBase::inputMethodQuery(query);
}

namespace memo {

void Lines::BeginUpdate() {
    ++updates_;
}

void Lines::EndUpdate() {
    if (updates_ > 0 && --updates_ == 0) {
        flush();
    }
}

void Lines::Clear() {
    clear_ = true;
    pending_.clear();
    pendingAny_ = false;
    if (updates_ == 0) {
        flush();
    }
}

void Lines::Add(std::string_view line) {
    if (pendingAny_) {
        pending_ += '\n';
    }
    pending_ += line;
    pendingAny_ = true;
    if (updates_ == 0) {
        flush();
    }
}

void Lines::AddLines(std::size_t total, std::size_t minRoom, const LineWriter& write) {
    if (total == 0) {
        return;
    }
    apply(total, minRoom, &write);
}

void Lines::flush() {
    if (clear_ || pendingAny_) {
        apply(0, 0, nullptr);
    }
}

void Lines::apply(std::size_t total, std::size_t minRoom, const LineWriter* write) {
    const auto done = qScopeGuard([this] {
        clear_ = false;
        pendingAny_ = false;
        std::string().swap(pending_);
    });
    memo_.changeText(clear_, pendingAny_ ? &pending_ : nullptr, total, minRoom, write);
}

int Lines::Count() const {
    if (memo_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0) {
        return 0;
    }
    return static_cast<int>(memo_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
}

std::string Lines::Text() const {
    const auto length =
        static_cast<std::size_t>(memo_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    std::string text(length + 1, '\0');
    memo_.SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                        static_cast<void*>(text.data()));
    text.pop_back();
    return text;
}

} // namespace memo
