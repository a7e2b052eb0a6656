#pragma once
// The hidden list box that holds the character list: a list view over a model
// that presents the compact list, with no item object per letter.

#include <QAbstractListModel>
#include <QListView>

#include "generator/CharList.h"

class TListBox;

class CharListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    friend class TListBoxItems;
    gen::CharList list_;
};

// The list box's items: every change is one bulk reset of the model.
class TListBoxItems {
public:
    explicit TListBoxItems(CharListModel& model) : model_(model) {}

    void Clear();
    void Add(char letter);
    std::int32_t Count() const { return model_.list_.Count(); }
    char Get(std::int32_t k) const { return model_.list_.Get(k); }
    const gen::CharList& List() const { return model_.list_; }

    // Runs change on the list as one update of the view.
    template <class Change> void Update(Change&& change) {
        model_.beginResetModel();
        struct End {
            CharListModel& m;
            ~End() { m.endResetModel(); }
        } end{model_};
        change(model_.list_);
    }

private:
    CharListModel& model_;
};

class TListBox : public QListView {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    TListBoxItems& Items() { return items_; }
    const TListBoxItems& Items() const { return items_; }

private:
    CharListModel model_;
    TListBoxItems items_{model_};
};
