#include "gui/TabBinding.h"

namespace gui {

TabBinding::TabBinding(platform::CTabCtrl& tabs, QTabWidget& widget)
    : ControlBinding(tabs, widget), m_tabs(tabs), m_widget(widget) {
    // The tab bar alone takes the keyboard focus; its pages hold nothing.
    m_widget.setFocusPolicy(Qt::TabFocus);
    QObject::connect(&m_widget, &QTabWidget::currentChanged, &m_widget, [this](int index) {
        if (Refreshing()) return;
        m_tabs.UserSelect(index);
        Refresh();  // the model decides, even when it ignored the choice
    });
}

void TabBinding::ShowState() {
    const auto& items = m_tabs.Items();
    while (m_widget.count() > static_cast<int>(items.size()))
        m_widget.removeTab(m_widget.count() - 1);
    while (m_widget.count() < static_cast<int>(items.size())) m_widget.addTab(new QWidget, {});
    for (int i = 0; i < m_widget.count(); ++i) {
        const QString text = QString::fromStdString(items[static_cast<std::size_t>(i)]);
        if (m_widget.tabText(i) != text) m_widget.setTabText(i, text);
    }
    if (m_tabs.GetCurSel() >= 0 && m_widget.currentIndex() != m_tabs.GetCurSel()) {
        m_widget.setCurrentIndex(m_tabs.GetCurSel());
    }
}

}  // namespace gui
