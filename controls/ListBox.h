#pragma once
// The hidden list box: a list view over a model of one-character items, held
// as one byte each in a single buffer rather than one object per item.

#include <QAbstractListModel>
#include <QListView>
#include <QScopeGuard>

#include <cstdint>
#include <string_view>

#include "rtl/ByteBuffer.h"

namespace controls {

class ByteItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    friend class ListBoxItems;
    rtl::ByteBuffer bytes_;
};

// The list box's items. Every change is one bulk reset of the view.
class ListBoxItems {
public:
    explicit ListBoxItems(ByteItemsModel& model) : model_(model) {}

    void Clear();
    // Appends one item after all present items.
    void Add(char item);
    // Appends count items that fill writes at once into out[0 .. count +
    // slack); what it writes past count is not kept.
    template <class Fill> void Append(std::size_t count, std::size_t slack, Fill&& fill);

    std::int32_t Count() const { return static_cast<std::int32_t>(model_.bytes_.Size()); }
    // All items in order, one character each.
    std::string_view Text() const { return {model_.bytes_.Data(), model_.bytes_.Size()}; }

private:
    ByteItemsModel& model_;
};

template <class Fill> void ListBoxItems::Append(std::size_t count, std::size_t slack, Fill&& fill) {
    model_.beginResetModel();
    const auto end = qScopeGuard([this] { model_.endResetModel(); });
    fill(model_.bytes_.Reserve(count + slack));
    model_.bytes_.Commit(count);
}

} // namespace controls

class TListBox : public QListView {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    controls::ListBoxItems& Items() { return items_; }
    const controls::ListBoxItems& Items() const { return items_; }

private:
    controls::ByteItemsModel model_;
    controls::ListBoxItems items_{model_};
};
