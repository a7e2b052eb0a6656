#include "controls/ListBox.h"

int CharListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : list_.Count();
}

QVariant CharListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.Count() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    return QString(QLatin1Char(list_.Get(index.row())));
}

void TListBoxItems::Clear() {
    Update([](gen::CharList& list) { list.Clear(); });
}

void TListBoxItems::Add(char letter) {
    Update([letter](gen::CharList& list) { list.Add(letter); });
}

TListBox::TListBox(QWidget* parent) : QListView(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Items keep the order they were added in; the view never sorts or moves them.
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setModel(&model_);
}
