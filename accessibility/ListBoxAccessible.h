#pragma once
// What the list box tells an assistive technology: a list with no children.
// The window keeps it hidden as a store of letters; one accessible child per
// letter would put up to a hundred million nodes into the tree a screen
// reader walks.

#include <QAccessibleWidget>

namespace accessibility {

class ListBoxAccessible : public QAccessibleWidget {
public:
    explicit ListBoxAccessible(QWidget* listBox);

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

} // namespace accessibility
