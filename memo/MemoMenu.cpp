/*
 * Builds a new menu whose enabled states are read from the control once, while it is built, so a
 * menu kept for later would show old states. Cut, Copy and Select All go through the clipboard
 * object; the other commands are messages to the control. The actions hold references to both,
 * which must outlive the menu.
 */
#include "memo/MemoMenu.h"

#include <QCoreApplication>
#include <QMenu>
#include <Qsci/qsciscintillabase.h>

#include "clipboard/MemoClipboard.h"
#include "clipboard/SelectionText.h"

namespace memo {

QMenu* NewMemoMenu(QsciScintillaBase& control, clipboard::MemoClipboard& clipboard,
                   QWidget* parent) {
    using Sci = QsciScintillaBase;
    auto* menu = new QMenu(parent);
    const bool writable = !control.SendScintilla(Sci::SCI_GETREADONLY);
    const bool selected = clipboard::HasSelection(control);
    const auto add = [&](const char* label, bool enabled, auto&& run) {
        // The label is the lookup key for the translation and is shown as it stands when there is
        // none.
        QAction* action = menu->addAction(QCoreApplication::translate("ContextMenu", label));
        action->setEnabled(enabled);
        // With the menu as context, the connection ends when the menu is destroyed.
        QObject::connect(action, &QAction::triggered, menu, run);
    };
    add("Undo", writable && control.SendScintilla(Sci::SCI_CANUNDO),
        [&control] { control.SendScintilla(Sci::SCI_UNDO); });
    add("Redo", writable && control.SendScintilla(Sci::SCI_CANREDO),
        [&control] { control.SendScintilla(Sci::SCI_REDO); });
    menu->addSeparator();
    add("Cut", writable && selected, [&clipboard] { clipboard.Cut(); });
    add("Copy", selected, [&clipboard] { clipboard.Copy(); });
    add("Paste", writable && control.SendScintilla(Sci::SCI_CANPASTE),
        [&control] { control.SendScintilla(Sci::SCI_PASTE); });
    add("Delete", writable && selected, [&control] { control.SendScintilla(Sci::SCI_CLEAR); });
    menu->addSeparator();
    add("Select All", true, [&clipboard] { clipboard.SelectAll(); });
    return menu;
}

} // namespace memo
