#include "clipboard/TextMimeData.h"

#include <QClipboard>
#include <QGuiApplication>

#include "rtl/FreedMemory.h"

namespace clipboard {

namespace {

const QString PlainText = QStringLiteral("text/plain");
const QString Utf8Text = QStringLiteral("text/plain;charset=utf-8");
// How often the texts being sent are checked for a reader that is done.
constexpr int SweepMs = 250;
// Texts from this size on are followed until their readers are done.
constexpr qsizetype LargeText = qsizetype{1} << 20;

} // namespace

const QString TextMimeData::RectangularFormat = QStringLiteral("text/x-qscintilla-rectangular");

TextMimeData::TextMimeData() {
    sweep_.setInterval(SweepMs);
    connect(&sweep_, &QTimer::timeout, this, &TextMimeData::sweep);
}

void TextMimeData::ReleaseWhenReplaced(QClipboard::Mode mode) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::changed, this,
            [this, clipboard, mode](QClipboard::Mode changed) {
                if (changed == mode && clipboard->mimeData(mode) != this) {
                    disconnect(clipboard, nullptr, this, nullptr);
                    Release();
                }
            });
}

QStringList TextMimeData::formats() const {
    if (!HasText()) {
        return {};
    }
    // Both names of plain text, so that no window system adds the second by
    // converting the first at once; UTF-8 by name first, for the readers that
    // take the first (a clipboard manager): the other name makes some readers
    // convert the text as they read it.
    QStringList list{Utf8Text, PlainText};
    if (Rectangular()) {
        list << RectangularFormat;
    }
    return list;
}

bool TextMimeData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QVariant TextMimeData::retrieveData(const QString& mimeType, QMetaType /*type*/) const {
    if ((mimeType == PlainText || mimeType == Utf8Text) && HasText()) {
        return ForReader();
    }
    if (mimeType == RectangularFormat && HasText() && Rectangular()) {
        return QByteArray("");
    }
    return {};
}

QByteArray TextMimeData::served() const {
    // Those no reader holds any more go first: never two at once for nothing.
    std::erase_if(sending_, [](const QByteArray& text) { return text.isDetached(); });
    if (!sending_.empty() && !TextCanChange()) {
        return sending_.front(); // a second reader, or a second target
    }
    QByteArray text = Text();
    // Made just now for this reader: followed, so that a second reader can
    // share it and its memory goes back once the last one is done.
    if (text.isDetached() && text.size() >= LargeText) {
        sending_.push_back(text);
        sweep_.start();
    }
    return text;
}

void TextMimeData::sweep() {
    std::erase_if(sending_, [](const QByteArray& text) { return text.isDetached(); });
    if (sending_.empty()) {
        sweep_.stop();
        // The allocator keeps freed blocks below its mapping threshold for
        // reuse; a large text has just left, so give them back.
        rtl::ReturnFreedMemory();
    }
}

} // namespace clipboard
