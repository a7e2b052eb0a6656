#pragma once
// What the memo tells an input method of its text.
// QsciScintillaBase::inputMethodQuery hands over the whole paragraph around
// the caret (Qt::ImSurroundingText), and the whole selection,
// at every change of focus; a batch has no empty line, so its paragraph is
// every line. Here: the caret's line (at most limit bytes of it, around the
// caret) as the surrounding text, the caret and the anchor as places in it,
// and at most limit bytes of the start of the selection.

#include <QVariant>

#include <optional>

class QsciScintillaBase;

namespace memo {

// The answer to query, or nothing for the queries left to
// QsciScintillaBase::inputMethodQuery.
std::optional<QVariant> InputMethodAnswer(const QsciScintillaBase& control,
                                          Qt::InputMethodQuery query, long limit);

} // namespace memo
