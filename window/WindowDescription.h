#pragma once
// The window description, built into its window at run time: the
// description's root element is the window itself, its other elements are
// our own control classes, and the window then finds its controls by name.

#include <QString>
#include <QWidget>

#include <string>

#include "rtl/SysUtils.h"

namespace window {

// Builds the description at path into root, whose class must be the class of
// the description's root element. Font sizes in the description are pixel
// sizes. Raises an rtl::Exception when the description cannot be read or
// built into root; whatever was built apart from root is gone by then.
void BuildFromDescription(QWidget& root, const QString& path);

// The direct child of root named name, of the class Control; raises an
// rtl::Exception naming it when there is none.
template <class Control> Control* DescribedControl(const QWidget& root, const char* name) {
    auto* found = root.findChild<Control*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!found) {
        throw rtl::Exception("The window description has no control " + std::string(name) +
                             " of the expected kind");
    }
    return found;
}

} // namespace window
