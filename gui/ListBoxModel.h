#pragma once
// ListBoxModel: a Qt item model that reads a CListBox's rows by index, never copying them,
// and turns the list's row notifications into Qt's. GUI thread only. It registers itself as
// the list's row observer for its lifetime, so it must not outlive the list.
#include <QAbstractListModel>

#include "controls/ListBox.h"
#include "controls/ListBoxObserver.h"

namespace gui {

class ListBoxModel final : public QAbstractListModel, public platform::ListBoxObserver {
    Q_OBJECT

  public:
    // The role under which data() gives a row's item data.
    static constexpr int kItemDataRole = Qt::UserRole;

    explicit ListBoxModel(platform::CListBox& list, QObject* parent = nullptr);
    ~ListBoxModel() override;

    platform::CListBox& List() const { return m_list; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void BeginInsertRows(int first, int last) override;
    void EndInsertRows() override;
    void BeginRemoveRows(int first, int last) override;
    void EndRemoveRows() override;
    void BeginReset() override;
    void EndReset() override;
    void RowChanged(int row) override;
    void SelectionChanged(int row) override;
    void TopIndexChanged(int row) override;
    void HorizontalExtentChanged(int pixels) override;

  signals:
    // The list's own selection, top row and scroll width changed; the view follows.
    void selectionMoved(int row);
    void topIndexMoved(int row);
    void horizontalExtentChanged(int pixels);

  private:
    platform::CListBox& m_list;
};

}  // namespace gui
