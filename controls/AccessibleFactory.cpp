#include "controls/AccessibleFactory.h"

#include "controls/EditAccessible.h"
#include "controls/ListBoxAccessible.h"
#include "controls/Memo.h"
#include "controls/MemoAccessible.h"

#include <QAccessible>
#include <QLineEdit>

namespace controls {

namespace {

// The toolkit asks with each class name of the object, the most derived
// first, so these win over its own interfaces and over the memo control's.
QAccessibleInterface* create(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String("TMemo")) {
        return new MemoAccessible(static_cast<TMemo*>(object));
    }
    if (className == QLatin1String("TEdit")) {
        return new EditAccessible(static_cast<QLineEdit*>(object));
    }
    if (className == QLatin1String("TListBox")) {
        return new ListBoxAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

} // namespace

void InstallAccessibleFactory() {
    // The toolkit keeps each factory once, and forgets them all when its
    // application object goes.
    QAccessible::installFactory(create);
}

} // namespace controls
