#include "controls/Memo.h"

#include "controls/Accessibility.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QScopeGuard>

#include <algorithm>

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
    QsciScintillaBase::keyPressEvent(event);
}

void TMemo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        applyFont();
    }
    QsciScintillaBase::changeEvent(event);
}

void TMemo::applyFont() {
    const QFont f = font();
    // The control takes a face name it can find and a size in points; give it
    // the face that will really be used and the widget's pixel size.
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

// A change made by a program rather than typed by the user: kept out of the
// undo history, and, while no assistive technology listens, without the
// per-change notification that would copy the whole inserted text into a
// second string. Returns what undoes the settings.
auto bulkChange(TMemo& memo) {
    memo.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    long mask = -1;
    if (!controls::Accessibility::Active()) {
        mask = memo.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
        memo.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0L);
    }
    return qScopeGuard([&memo, mask] {
        if (mask >= 0) {
            memo.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, mask);
        }
        memo.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        memo.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
    });
}

} // namespace

void TMemo::replaceText(const std::string& text) {
    const auto change = bulkChange(*this);
    SendScintilla(SCI_SETTEXT, 0UL, text.c_str());
}

void TMemo::appendText(std::string_view text) {
    const auto change = bulkChange(*this);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.data());
}

void TMemo::appendLines(std::size_t total, std::size_t minRoom,
                        const TMemoLines::LineWriter& write) {
    const auto change = bulkChange(*this);
    const long length = SendScintilla(SCI_GETLENGTH);
    // One allocation for the whole text instead of growing piece by piece.
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(length) + total + 1);
    std::string piece(std::max<std::size_t>(std::size_t{1} << 20, minRoom + 1), '\0');
    std::size_t start = 0;
    if (length > 0) {
        piece[start++] = '\n'; // the first new line goes after the last one
    }
    while (const std::size_t n = write(piece.data() + start, piece.size() - start)) {
        SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(start + n), piece.data());
        start = 0;
    }
}

void TMemoLines::BeginUpdate() {
    ++updates_;
}

void TMemoLines::EndUpdate() {
    if (updates_ > 0 && --updates_ == 0) {
        flush();
    }
}

void TMemoLines::Clear() {
    clear_ = true;
    pending_.clear();
    pendingAny_ = false;
    if (updates_ == 0) {
        flush();
    }
}

void TMemoLines::Add(std::string_view line) {
    if (pendingAny_) {
        pending_ += '\n';
    }
    pending_ += line;
    pendingAny_ = true;
    if (updates_ == 0) {
        flush();
    }
}

void TMemoLines::AddLines(std::size_t total, std::size_t minRoom, const LineWriter& write) {
    if (total == 0) {
        return;
    }
    flush();
    memo_.appendLines(total, minRoom, write);
}

void TMemoLines::flush() {
    if (clear_) {
        memo_.replaceText(pending_);
    } else if (pendingAny_) {
        // A new line goes after the last one; an empty memo has none.
        if (memo_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) > 0) {
            pending_.insert(pending_.begin(), '\n');
        }
        memo_.appendText(pending_);
    }
    clear_ = false;
    pendingAny_ = false;
    std::string().swap(pending_);
}

int TMemoLines::Count() const {
    if (memo_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0) {
        return 0;
    }
    return static_cast<int>(memo_.SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
}

std::string TMemoLines::Text() const {
    const auto length =
        static_cast<std::size_t>(memo_.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    std::string text(length + 1, '\0');
    memo_.SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                        static_cast<void*>(text.data()));
    text.pop_back();
    return text;
}
