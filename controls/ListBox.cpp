/*
 * Serves the list's bytes to the view as one-character strings, made only when asked for; changes
 * go through ListBoxItems, which wraps them in a model reset.
 */
#include "controls/ListBox.h"

namespace controls {

int ByteItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(bytes_.Size());
}

QVariant ByteItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= bytes_.Size() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    // Each byte is read as Latin-1, so 0xE9 shows as U+00E9 and no value is invalid.
    return QString(QLatin1Char(bytes_.Data()[index.row()]));
}

void ListBoxItems::Clear() {
    model_.beginResetModel();
    model_.bytes_.Clear();
    model_.endResetModel();
}

void ListBoxItems::Add(char item) {
    Append(1, 0, [item](char* out) { *out = item; });
}

} // namespace controls

TListBox::TListBox(QWidget* parent) : QListView(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Items keep the order they were added in; the view never sorts or moves them.
    setMovement(QListView::Static);
    // Lets the view measure one item instead of all.
    setUniformItemSizes(true);
    setModel(&model_);
}
