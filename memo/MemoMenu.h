#pragma once
// The memo's context menu: the items of Scintilla's own (ScintillaBase::
// ContextMenu: undo, redo, cut, copy, paste, delete, select all) with its
// rules for which are enabled, carried out the memo's way.

class QMenu;
class QWidget;
class QsciScintillaBase;

namespace clipboard {
class MemoClipboard;
}

namespace memo {

// A new menu, owned by parent.
QMenu* NewMemoMenu(QsciScintillaBase& control, clipboard::MemoClipboard& clipboard,
                   QWidget* parent);

} // namespace memo
