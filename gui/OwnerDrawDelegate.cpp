/*
 * Paints and sizes the rows of an owner-drawn list by calling the list's DrawItem and MeasureItem
 * with a row's index, item data and rectangle, drawing through a QtDC wrapped round the view's
 * painter.
 */
#include "gui/OwnerDrawDelegate.h"

#include <QFontMetrics>
#include <QPainter>

#include "gui/QtDC.h"

namespace gui {

OwnerDrawDelegate::OwnerDrawDelegate(platform::CListBox& list, QObject* parent)
    : QAbstractItemDelegate(parent), m_list(list) {}

void OwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const bool enabled = option.state & QStyle::State_Enabled;
    // Saved and restored around the drawing, so the fonts, pens and brushes the list sets do not
    // carry over to the next row.
    painter->save();
    painter->setFont(option.font);
    {
        QtDC dc(*painter, option.palette, enabled);
        platform::DRAWITEMSTRUCT item;
        item.itemID = index.row();
        item.itemAction = platform::ODA_DRAWENTIRE;
        if (option.state & QStyle::State_Selected) item.itemState |= platform::ODS_SELECTED;
        if (!enabled) item.itemState |= platform::ODS_DISABLED;
        item.pDC = &dc;
        const QRect r = option.rect;
        // Right and bottom are exclusive, left plus width: a row at x 0 that is 120 wide gets
        // right 120, not the 119 of QRect's right().
        item.rcItem = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        item.itemData = m_list.GetItemData(index.row());
        m_list.DrawItem(&item);
        // The focus frame is a drawing of its own, as when the list gains the focus.
        if (option.state & QStyle::State_HasFocus) {
            item.itemAction = platform::ODA_FOCUS;
            item.itemState |= platform::ODS_FOCUS;
            m_list.DrawItem(&item);
        }
    }
    painter->restore();
}

QSize OwnerDrawDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    platform::MEASUREITEMSTRUCT measure;
    measure.itemID = index.row();
    measure.itemData = m_list.GetItemData(index.row());
    m_list.MeasureItem(&measure);
    const QFontMetrics metrics(option.font);
    const int height =
        measure.itemHeight > 0 ? static_cast<int>(measure.itemHeight) : metrics.height();
    // Rows are as wide as the list's horizontal extent, so the view scrolls that far.
    int width = m_list.GetHorizontalExtent();
    if (width <= 0) {
        width = metrics.horizontalAdvance(QString::fromStdString(m_list.GetText(index.row())));
    }
    return QSize(width, height);
}

}  // namespace gui
