#include "gui/StelvaneIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace gui {

QPixmap StelvaneIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);  // drawn on the 64 x 64 grid of the SVG

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    QPen white(Qt::white, 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(white);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(32, 30), QPointF(32, 54));  // mast
    p.drawLine(QPointF(32, 40), QPointF(21, 56));  // tripod
    p.drawLine(QPointF(32, 40), QPointF(43, 56));
    // Two waves above the antenna, centred on it, 90 degrees wide.
    for (const double radius : {10.0, 18.0}) {
        const QRectF box(32 - radius, 26 - radius, 2 * radius, 2 * radius);
        p.drawArc(box, 45 * 16, 90 * 16);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x3f));
    p.drawEllipse(QPointF(32, 26), 4.5, 4.5);
    return pixmap;
}

QIcon StelvaneIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(StelvaneIconPixmap(size));
    return icon;
}

}  // namespace gui
