/*
 * Gives the list box widget the List role for assistive technologies.
 */
#include "controls/ListBoxAccessible.h"

namespace controls {

ListBoxAccessible::ListBoxAccessible(QWidget* listBox)
    : QAccessibleWidget(listBox, QAccessible::List) {}

} // namespace controls
