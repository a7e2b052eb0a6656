#include "clipboard/SelectionText.h"

#include <Qsci/qsciscintillabase.h>

#include "clipboard/CopiedText.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace clipboard {

namespace {

constexpr std::size_t PieceSize = std::size_t{1} << 20;

// The selected ranges in the order the control copies them.
std::vector<ByteRange> selectedRanges(const QsciScintillaBase& control) {
    std::vector<ByteRange> ranges = Selections(control);
    if (SelectionIsRectangular(control)) {
        std::sort(ranges.begin(), ranges.end());
    }
    return ranges;
}

} // namespace

QByteArray TextRange(const QsciScintillaBase& control, long from, long to) {
    if (to <= from) {
        return {};
    }
    // One byte more: the control ends what it hands out with a NUL.
    QByteArray text(to - from + 1, Qt::Uninitialized);
    control.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, text.data());
    text.chop(1);
    return text;
}

unsigned char ByteAt(const QsciScintillaBase& control, long position) {
    return static_cast<unsigned char>(control.SendScintilla(QsciScintillaBase::SCI_GETCHARAT,
                                                            static_cast<unsigned long>(position)));
}

std::vector<ByteRange> Selections(const QsciScintillaBase& control) {
    const long count = control.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONS);
    std::vector<ByteRange> ranges;
    ranges.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        const auto n = static_cast<unsigned long>(i);
        ranges.emplace_back(control.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNSTART, n),
                            control.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNEND, n));
    }
    return ranges;
}

bool HasSelection(const QsciScintillaBase& control) {
    return control.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) == 0;
}

bool SelectionIsRectangular(const QsciScintillaBase& control) {
    return control.SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE) != 0;
}

std::size_t SelectionTextSize(const QsciScintillaBase& control) {
    const bool rectangular = SelectionIsRectangular(control);
    std::size_t size = 0;
    for (const auto& [start, end] : selectedRanges(control)) {
        size += static_cast<std::size_t>(end - start) + (rectangular ? 1 : 0);
    }
    return size;
}

void ReadSelection(const QsciScintillaBase& control, const PieceTaker& take, std::size_t limit) {
    const bool rectangular = SelectionIsRectangular(control);
    // One byte more: the control ends what it hands out with a NUL.
    std::vector<char> piece(PieceSize + 1);
    std::size_t used = 0;
    const auto flush = [&] {
        if (used > 0) {
            take(piece.data(), used);
            used = 0;
        }
    };
    for (auto [start, end] : selectedRanges(control)) {
        if (limit == 0) {
            break;
        }
        end = start + static_cast<long>(std::min(static_cast<std::size_t>(end - start), limit));
        limit -= static_cast<std::size_t>(end - start);
        while (start < end) {
            if (used == PieceSize) {
                flush();
            }
            const long n = std::min<long>(end - start, static_cast<long>(PieceSize - used));
            char* out = piece.data() + used;
            control.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, start + n, out);
            char* const end = out + n;
            for (char* nul = out; (nul = static_cast<char*>(std::memchr(nul, '\0', end - nul)));) {
                *nul++ = ' ';
            }
            used += static_cast<std::size_t>(n);
            start += n;
        }
        if (rectangular && limit > 0) {
            if (used == PieceSize) {
                flush();
            }
            piece[used++] = '\n';
            --limit;
        }
    }
    flush();
}

QByteArray SelectedText(const QsciScintillaBase& control) {
    if (!HasSelection(control)) {
        return {};
    }
    QByteArray text(static_cast<qsizetype>(SelectionTextSize(control)), Qt::Uninitialized);
    qsizetype at = 0;
    ReadSelection(control, [&](const char* piece, std::size_t size) {
        std::memcpy(text.data() + at, piece, size);
        at += static_cast<qsizetype>(size);
    });
    return text;
}

QString SelectedTextHead(const QsciScintillaBase& control, std::size_t maxBytes) {
    if (!HasSelection(control)) {
        return {};
    }
    QByteArray head;
    // One byte more than is kept, to see whether the last character is cut.
    ReadSelection(
        control, [&head](const char* piece, std::size_t size) { head.append(piece, size); },
        maxBytes + 1);
    if (static_cast<std::size_t>(head.size()) > maxBytes) {
        // Back to the start of the character that would be cut.
        head.truncate(
            CharacterStart([&head](long i) { return head.at(i); }, 0, static_cast<long>(maxBytes)));
    }
    return QString::fromUtf8(head);
}

SelectionSnapshot::SelectionSnapshot(QsciScintillaBase& control) : control_(control) {
    // Any change to the text the control reports (the user's, or an
    // assistive technology's) may change the selected text in place. The
    // changes it does not report (a program filling the control in bulk)
    // empty the selection or move it.
    changes_ = QObject::connect(&control, &QsciScintillaBase::SCN_MODIFIED, &control,
                                [this] { bytes_.reset(); });
}

SelectionSnapshot::~SelectionSnapshot() {
    QObject::disconnect(changes_);
}

std::shared_ptr<const CopiedBytes> SelectionSnapshot::Take() {
    if (!HasSelection(control_)) {
        bytes_.reset();
        return nullptr;
    }
    using Sci = QsciScintillaBase;
    std::vector<long> of{control_.SendScintilla(Sci::SCI_GETLENGTH),
                         control_.SendScintilla(Sci::SCI_GETSELECTIONMODE)};
    const long ranges = control_.SendScintilla(Sci::SCI_GETSELECTIONS);
    for (long i = 0; i < ranges; ++i) {
        const auto range = static_cast<unsigned long>(i);
        of.push_back(control_.SendScintilla(Sci::SCI_GETSELECTIONNANCHOR, range));
        of.push_back(control_.SendScintilla(Sci::SCI_GETSELECTIONNCARET, range));
        of.push_back(control_.SendScintilla(Sci::SCI_GETSELECTIONNANCHORVIRTUALSPACE, range));
        of.push_back(control_.SendScintilla(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, range));
    }
    if (!bytes_ || of != of_) {
        bytes_ = CopiedText(
                     SelectionTextSize(control_), SelectionIsRectangular(control_),
                     [this](const CopiedText::PieceTaker& take) { ReadSelection(control_, take); })
                     .Bytes();
        of_ = std::move(of);
    }
    return bytes_;
}

void SelectionSnapshot::Forget() {
    bytes_.reset();
}

} // namespace clipboard
