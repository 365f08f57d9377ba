/*
 * Adapts a CListBox to Qt's list model: rows are counted and read from the list on each request,
 * and the list's observer calls become Qt's begin and end row notifications, or signals the
 * binding follows.
 */
#include "gui/ListBoxModel.h"

namespace gui {

ListBoxModel::ListBoxModel(platform::CListBox& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list) {
    m_list.SetRowObserver(this);
}

ListBoxModel::~ListBoxModel() {
    m_list.SetRowObserver(nullptr);
}

// A flat list: only the invisible root has rows.
int ListBoxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_list.GetCount();
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    // An index past the list's current count gives an empty variant rather than reading the list.
    if (!index.isValid() || index.row() >= m_list.GetCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(m_list.GetText(index.row()));
        case kItemDataRole:
            return QVariant::fromValue<qulonglong>(m_list.GetItemData(index.row()));
        default:
            return {};
    }
}

// The list must pair each Begin call with its End around the change itself, as Qt's models
// require.
void ListBoxModel::BeginInsertRows(int first, int last) {
    beginInsertRows({}, first, last);
}
void ListBoxModel::EndInsertRows() {
    endInsertRows();
}
void ListBoxModel::BeginRemoveRows(int first, int last) {
    beginRemoveRows({}, first, last);
}
void ListBoxModel::EndRemoveRows() {
    endRemoveRows();
}
void ListBoxModel::BeginReset() {
    beginResetModel();
}
void ListBoxModel::EndReset() {
    endResetModel();
}

void ListBoxModel::RowChanged(int row) {
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void ListBoxModel::SelectionChanged(int row) {
    emit selectionMoved(row);
}
void ListBoxModel::TopIndexChanged(int row) {
    emit topIndexMoved(row);
}
void ListBoxModel::HorizontalExtentChanged(int pixels) {
    emit horizontalExtentChanged(pixels);
}

}  // namespace gui
