/*
 * Binds a list view to a CListBox through a ListBoxModel, plus an owner-draw delegate when the
 * list is owner-drawn. The model's signals move the view's selection and scroll position; the
 * view's current-row changes go back to the list as user selections, except while the binding is
 * moving the selection itself.
 */
#include "gui/ListBoxBinding.h"

#include <QItemSelectionModel>

#include "gui/ListBoxModel.h"
#include "gui/OwnerDrawDelegate.h"

namespace gui {

ListBoxBinding::ListBoxBinding(platform::CListBox& list, QListView& view)
    : ControlBinding(list, view),
      m_list(list),
      m_view(view),
      m_model(std::make_unique<ListBoxModel>(list)) {
    m_view.setModel(m_model.get());
    if (m_list.IsOwnerDrawn()) {
        m_delegate = std::make_unique<OwnerDrawDelegate>(list);
        m_view.setItemDelegate(m_delegate.get());
    }
    m_view.setSelectionMode(QAbstractItemView::SingleSelection);
    m_view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row of the receive list has one height; this keeps ten thousand rows cheap.
    m_view.setUniformItemSizes(true);
    m_view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // ShowSelection sets m_selecting, so the currentRowChanged this causes is not sent back to the
    // list.
    QObject::connect(m_model.get(), &ListBoxModel::selectionMoved, &m_view,
                     [this](int row) { ShowSelection(row); });
    QObject::connect(m_model.get(), &ListBoxModel::topIndexMoved, &m_view, [this](int row) {
        m_view.scrollTo(m_model->index(row), QAbstractItemView::PositionAtTop);
    });
    // A new extent changes every row's width through the delegate's sizeHint, so the view lays out
    // its items again.
    QObject::connect(m_model.get(), &ListBoxModel::horizontalExtentChanged, &m_view,
                     [this](int) { m_view.doItemsLayout(); });
    QObject::connect(m_view.selectionModel(), &QItemSelectionModel::currentRowChanged, &m_view,
                     [this](const QModelIndex& current) {
                         // Skips echoes of the binding's own moves, refreshes, and the invalid
                         // index of a cleared selection; a row the list already has selected is
                         // not reported again.
                         if (m_selecting || Refreshing() || !current.isValid()) return;
                         if (current.row() != m_list.GetCurSel()) m_list.UserSelect(current.row());
                     });
}

ListBoxBinding::~ListBoxBinding() {
    // The view keeps pointers to both until it is told otherwise.
    m_view.setItemDelegate(nullptr);
    m_view.setModel(nullptr);
}

void ListBoxBinding::ShowState() {
    ShowSelection(m_list.GetCurSel());
}

void ListBoxBinding::ShowSelection(int row) {
    m_selecting = true;
    QItemSelectionModel* selection = m_view.selectionModel();
    // Any row outside the list, -1 included, clears the view's selection.
    if (row < 0 || row >= m_list.GetCount()) {
        selection->clear();
    } else {
        const QModelIndex index = m_model->index(row);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_view.scrollTo(index);
    }
    m_selecting = false;
}

}  // namespace gui
