#include "gui/OwnerDrawStatic.h"

#include <QPainter>

#include "gui/QtDC.h"

namespace gui {

OwnerDrawStatic::OwnerDrawStatic(platform::CStatic& model, QWidget* parent)
    : QWidget(parent), m_model(model) {}

void OwnerDrawStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    QtDC dc(painter, palette(), isEnabled());
    platform::DRAWITEMSTRUCT item;
    item.itemID = 0;
    item.pDC = &dc;
    item.rcItem = {0, 0, width(), height()};
    m_model.DrawItem(&item);
}

}  // namespace gui
