/*
 * Hands the widget to the toolkit's accessible interface under the list role.
 */
#include "accessibility/ListBoxAccessible.h"

namespace accessibility {

ListBoxAccessible::ListBoxAccessible(QWidget* listBox)
    : QAccessibleWidget(listBox, QAccessible::List) {}

} // namespace accessibility
