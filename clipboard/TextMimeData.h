#pragma once
// Plain text offered to the clipboard, the selection or a drag, as UTF-8.
// Nothing is made when it is offered: a reader that asks gets the bytes of
// the moment, made for it (a text that cannot change is shared by all the
// readers it is being sent to), and once the last reader is done the memory
// goes back to the system.

#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>

#include <vector>

namespace clipboard {

class TextMimeData : public QMimeData {
    Q_OBJECT
public:
    // Marks a rectangular block for QsciScintillaBase::fromMimeData, which
    // pastes it as a block again.
    static const QString RectangularFormat;

    TextMimeData();

    virtual bool HasText() const = 0;
    virtual bool Rectangular() const = 0;
    // The text, or an empty array when there is none.
    virtual QByteArray Text() const = 0;

    // Lets go of the text once the clipboard's mode holds other data: some
    // QPlatformClipboard implementations keep the replaced QMimeData alive.
    void ReleaseWhenReplaced(QClipboard::Mode mode);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;
    // The text for a reader that asks now: by default Text(), shared and
    // followed as above.
    virtual QByteArray ForReader() const { return served(); }
    // Called once the clipboard has moved on.
    virtual void Release() {}
    // Whether Text() may give another text later (then nothing is shared
    // between readers).
    virtual bool TextCanChange() const { return false; }

private:
    QByteArray served() const;
    void sweep();

    // Large texts made for readers, while any reader still holds them.
    mutable std::vector<QByteArray> sending_;
    mutable QTimer sweep_;
};

} // namespace clipboard
