#include "accessibility/AccessibleFactory.h"

#include "accessibility/EditAccessible.h"
#include "accessibility/ListBoxAccessible.h"
#include "accessibility/MemoAccessible.h"
#include "accessibility/MessageBoxAccessible.h"
#include "accessibility/StatusMessage.h"
#include "controls/ListBox.h"
#include "controls/StdCtrls.h"
#include "memo/Memo.h"
#include "shell/MessageBox.h"

#include <QAccessible>

namespace accessibility {

namespace {

// The toolkit asks once for each class name of the object, the most derived
// first, until a factory answers. The answer here depends on the object's
// type alone, so it is given at the first question.
QAccessibleInterface* create(const QString&, QObject* object) {
    if (!object) {
        return nullptr;
    }
    if (auto* message = qobject_cast<StatusMessage*>(object)) {
        return NewStatusMessageAccessible(message);
    }
    if (!object->isWidgetType()) {
        return nullptr;
    }
    if (auto* memo = qobject_cast<TMemo*>(object)) {
        return new MemoAccessible(memo);
    }
    if (auto* edit = qobject_cast<TEdit*>(object)) {
        return new EditAccessible(edit);
    }
    if (auto* list = qobject_cast<TListBox*>(object)) {
        return new ListBoxAccessible(list);
    }
    if (auto* box = qobject_cast<shell::MessageBox*>(object)) {
        return new MessageBoxAccessible(box);
    }
    auto* widget = static_cast<QWidget*>(object);
    if (StatusMessage::IsOwner(widget)) {
        return new AccessibleStatusOwner(widget);
    }
    return nullptr;
}

} // namespace

void InstallAccessibleFactory() {
    QAccessible::installFactory(create);
}

} // namespace accessibility
