#pragma once
// OwnerDrawDelegate: paints each row of a list view by calling the list box's own DrawItem
// through a QtDC, and sizes rows by its MeasureItem. GUI thread only; the list box must
// outlive the delegate.
#include <QAbstractItemDelegate>

#include "controls/ListBox.h"

namespace gui {

class OwnerDrawDelegate final : public QAbstractItemDelegate {
    Q_OBJECT

  public:
    explicit OwnerDrawDelegate(platform::CListBox& list, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    platform::CListBox& m_list;
};

}  // namespace gui
