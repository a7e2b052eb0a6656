/*
 * Reads the selected text out of a Scintilla document in pieces and keeps one copy of it for
 * repeated readers. SelectionReader walks the selected ranges and remembers its place; the
 * functions for the whole text and for its head run it once. SelectionSnapshot runs it over one or
 * more turns of the event loop into a writer, and knows the result by the text's length and the
 * state of the selection. A reported change of the text drops both the finished and the unfinished
 * copy, while a change of the selection is noticed when the copy is next asked for or continued.
 */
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

// The selected ranges in the order SCI_COPY copies them.
std::vector<ByteRange> selectedRanges(const QsciScintillaBase& control) {
    std::vector<ByteRange> ranges = Selections(control);
    // The ranges of a block drawn upwards can be listed from bottom to top, hence the sort; other
    // multiple selections keep Scintilla's order.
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
    // One byte more: SCI_GETTEXTRANGE ends what it hands out with a NUL.
    QByteArray text(to - from + 1, Qt::Uninitialized);
    control.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, text.data());
    text.chop(1);
    return text;
}

// A byte of 0x80 or more can come back as a negative number; the cast brings it into 0 to 255, so
// -61 becomes 0xC3.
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
        // Each line of a block counts one byte more for its '\n', so three lines of 4 bytes give
        // 15. SelectedText sizes its buffer by this sum, which must match what SelectionReader
        // hands out.
        size += static_cast<std::size_t>(end - start) + (rectangular ? 1 : 0);
    }
    return size;
}

SelectionReader::SelectionReader(const QsciScintillaBase& control)
    : control_(control), ranges_(selectedRanges(control)),
      rectangular_(SelectionIsRectangular(control)),
      at_(ranges_.empty() ? 0 : ranges_.front().first) {}

// Gathers text from as many ranges as fit into piece_ and hands it on when it is full or the
// reading stops. When the budget runs out exactly at the end of a range, range_ has not moved on
// yet: AtEnd stays false until the next call, which first adds a block's '\n' or, for the last
// range of an ordinary selection, returns 0.
std::size_t SelectionReader::Read(const PieceTaker& take, std::size_t budget) {
    // One byte more: SCI_GETTEXTRANGE ends what it hands out with a NUL.
    piece_.resize(PieceSize + 1);
    std::size_t used = 0;
    std::size_t given = 0;
    const auto flush = [&] {
        if (used > 0) {
            take(piece_.data(), used);
            given += used;
            used = 0;
        }
    };
    while (range_ < ranges_.size() && given + used < budget) {
        if (used == PieceSize) {
            flush();
        }
        const long end = ranges_[range_].second;
        if (at_ < end) {
            // Bounded by what is left of the range, the piece and the budget. The closing NUL
            // lands at index PieceSize at the latest, which is the spare byte, and whatever is
            // added next overwrites it.
            const long n = static_cast<long>(std::min(
                {static_cast<std::size_t>(end - at_), PieceSize - used, budget - given - used}));
            char* out = piece_.data() + used;
            control_.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, at_, at_ + n, out);
            char* const last = out + n;
            for (char* nul = out; (nul = static_cast<char*>(std::memchr(nul, '\0', last - nul)));) {
                *nul++ = ' ';
            }
            used += static_cast<std::size_t>(n);
            at_ += n;
            continue;
        }
        if (rectangular_) {
            piece_[used++] = '\n';
        }
        if (++range_ < ranges_.size()) {
            at_ = ranges_[range_].first;
        }
    }
    flush();
    return given;
}

void ReadSelection(const QsciScintillaBase& control, const PieceTaker& take, std::size_t limit) {
    SelectionReader(control).Read(take, limit);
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
    // With maxBytes 4, "abc" followed by a two-byte character gives 5 bytes; the byte at 4
    // continues that character, so the cut moves back to 3 and "abc" is left.
    if (static_cast<std::size_t>(head.size()) > maxBytes) {
        // Back to the start of the character that would be cut.
        head.truncate(
            CharacterStart([&head](long i) { return head.at(i); }, 0, static_cast<long>(maxBytes)));
    }
    return QString::fromUtf8(head);
}

SelectionSnapshot::SelectionSnapshot(QsciScintillaBase& control) : control_(control) {
    // Any change to the text SCN_MODIFIED reports (the user's, or an
    // assistive technology's) may change the selected text in place. The
    // changes made with it masked (TMemo's bulk fill) call Forget().
    changes_ = QObject::connect(&control, &QsciScintillaBase::SCN_MODIFIED, &control, [this] {
        // Only the copies go: waiting_ and the timer are left alone, so a reading in slices starts
        // afresh on its next turn.
        bytes_.reset();
        taking_.reset();
    });
    slicer_.setInterval(0);
    QObject::connect(&slicer_, &QTimer::timeout, &control, [this] { advance(slice_); });
}

SelectionSnapshot::~SelectionSnapshot() {
    // The connected lambda holds this, and the control can outlive the snapshot.
    QObject::disconnect(changes_);
}

std::vector<long> SelectionSnapshot::selection() const {
    using Sci = QsciScintillaBase;
    // Two equal vectors mean that a copy still fits the selection. One range gives 6 numbers and
    // two give 10; anchor and caret are kept apart, so the same range selected in the other
    // direction counts as a change.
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
    return of;
}

// Finishes at once when nothing is selected or bytes_ still matches. Otherwise it goes on with
// taking_ if that is of the same selection, or starts a new one. With a slice it may return with
// the timer running and nobody told yet; without one it reads to the end.
void SelectionSnapshot::advance(std::optional<std::chrono::steady_clock::duration> slice) {
    const auto until = std::chrono::steady_clock::now() +
                       slice.value_or(std::chrono::steady_clock::duration::zero());
    if (!HasSelection(control_)) {
        bytes_.reset();
        taking_.reset();
        done();
        return;
    }
    std::vector<long> of = selection();
    if (bytes_ && of == of_) {
        done();
        return;
    }
    bytes_.reset();
    if (!taking_ || taking_->of != of) {
        taking_ =
            std::make_unique<Taking>(control_, std::move(of), CopiedBytesWriter::Keep::AsLarge);
    }
    Taking& taking = *taking_;
    const auto append = [&taking](const char* piece, std::size_t n) {
        taking.writer.Append(piece, n);
    };
    // At least a piece each turn, however short the slice.
    while (taking.reader.Read(append, PieceSize), !taking.reader.AtEnd()) {
        if (slice && std::chrono::steady_clock::now() >= until) {
            slice_ = *slice;
            slicer_.start(); // the rest on the next turns
            return;
        }
    }
    if (!(bytes_ = taking.writer.Finish())) {
        // The file failed on the way: again, in memory.
        of = std::move(taking.of);
        taking_ =
            std::make_unique<Taking>(control_, std::move(of), CopiedBytesWriter::Keep::InMemory);
        advance(slice);
        return;
    }
    of_ = std::move(taking.of);
    taking_.reset();
    done();
}

void SelectionSnapshot::done() {
    slicer_.stop();
    // Whoever is told may ask again, and be told at once.
    std::vector<Done> told = std::exchange(waiting_, {});
    for (const Done& tell : told) {
        tell(bytes_);
    }
}

// The reader fixes its ranges here, and the writer learns the full size before the first byte
// arrives.
SelectionSnapshot::Taking::Taking(const QsciScintillaBase& control, std::vector<long> selection,
                                  CopiedBytesWriter::Keep keep)
    : of(std::move(selection)), reader(control), writer(SelectionTextSize(control), keep) {}

// Goes on from where the slices have got to if the selection is still the same, and finishes
// within this call; those waiting for slices are told as well.
std::shared_ptr<const CopiedBytes> SelectionSnapshot::Take() {
    advance(std::nullopt);
    return bytes_;
}

// Queued before advance, which may finish and call done before this returns. Several callers share
// one reading, and if it does not finish here, the slice given last sets the length of the next
// turns.
void SelectionSnapshot::TakeInSlices(Done done, std::chrono::steady_clock::duration slice) {
    waiting_.push_back(std::move(done));
    advance(slice);
}

void SelectionSnapshot::Forget() {
    // The copy being taken too: a copy is known by the text's length and
    // the selection, which a text replaced in bulk can keep. Those waiting
    // get the selection as it then stands.
    bytes_.reset();
    taking_.reset();
}

} // namespace clipboard
