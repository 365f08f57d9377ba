#include "gui/QtDC.h"

#include <QFontMetrics>
#include <QPainter>

namespace gui {

using platform::COLORREF;
using platform::CRect;

namespace {

QColor ToQColor(COLORREF c) {
    return QColor(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
}

COLORREF ToColorRef(const QColor& c) {
    return platform::RGB(c.red(), c.green(), c.blue());
}

QRect ToQRect(const CRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Vertical centring applies only to single lines, as with the DT_ flags it stands for.
int ToQtFlags(unsigned format) {
    int flags = Qt::AlignLeft;
    if (format & platform::DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        flags |= (format & platform::DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop | Qt::TextWordWrap;
    }
    if (format & platform::DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    return flags;
}

}  // namespace

QtDC::QtDC(QPainter& painter, const QPalette& palette, bool enabled)
    : m_painter(painter),
      m_palette(palette),
      m_group(enabled ? QPalette::Active : QPalette::Disabled),
      m_textColour(ToColorRef(palette.color(m_group, QPalette::Text))) {
    m_painter.save();
}

QtDC::~QtDC() {
    m_painter.restore();
}

void QtDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    m_painter.fillRect(ToQRect(rect), ToQColor(colour));
}

COLORREF QtDC::SetTextColor(COLORREF colour) {
    return std::exchange(m_textColour, colour);
}

int QtDC::SetBkMode(int mode) {
    return std::exchange(m_bkMode, mode);
}

int QtDC::DrawText(const std::string& text, CRect& rect, unsigned format) {
    const QString qtext = QString::fromStdString(text);
    const int flags = ToQtFlags(format);
    const QFontMetrics metrics(m_painter.font());
    if (format & platform::DT_CALCRECT) {
        const QRect extent = metrics.boundingRect(ToQRect(rect), flags, qtext);
        rect.right = rect.left + extent.width();
        rect.bottom = rect.top + extent.height();
        return extent.height();
    }
    const QRect target = ToQRect(rect);
    if (m_bkMode == platform::OPAQUE) {
        // The interface has no background colour of its own: the window colour stands in.
        m_painter.fillRect(metrics.boundingRect(target, flags, qtext).intersected(target),
                           m_palette.color(m_group, QPalette::Base));
    }
    m_painter.setPen(ToQColor(m_textColour));
    QRect drawn;
    m_painter.drawText(target, flags, qtext, &drawn);
    return drawn.height();
}

void QtDC::DrawFocusRect(const CRect& rect) {
    // An inverted dotted frame, so that drawing it twice removes it.
    m_painter.save();
    m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    m_painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(ToQRect(rect).adjusted(0, 0, -1, -1));
    m_painter.restore();
}

COLORREF QtDC::GetSysColor(int index) const {
    QPalette::ColorRole role = QPalette::Base;
    QPalette::ColorGroup group = m_group;
    switch (index) {
        case platform::COLOR_WINDOW:
            role = QPalette::Base;
            break;
        case platform::COLOR_WINDOWTEXT:
            role = QPalette::Text;
            break;
        case platform::COLOR_HIGHLIGHT:
            role = QPalette::Highlight;
            break;
        case platform::COLOR_HIGHLIGHTTEXT:
            role = QPalette::HighlightedText;
            break;
        case platform::COLOR_GRAYTEXT:
            role = QPalette::Text;
            group = QPalette::Disabled;
            break;
        default:
            break;
    }
    return ToColorRef(m_palette.color(group, role));
}

}  // namespace gui
