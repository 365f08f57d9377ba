#include "gui/ControlBinding.h"

namespace gui {

ControlBinding::ControlBinding(platform::CControl& control, QWidget& widget)
    : m_control(control), m_widget(&widget) {}

ControlBinding::~ControlBinding() {
    m_control.SetObserver({});
}

void ControlBinding::Attach() {
    m_control.SetObserver([this] { Refresh(); });
    Refresh();
}

void ControlBinding::Refresh() {
    if (!m_widget || m_refreshing) return;
    m_refreshing = true;
    m_widget->setEnabled(m_control.IsWindowEnabled());
    // Only a hidden model hides its widget: a shown one follows its window.
    if (m_widget->isHidden() == static_cast<bool>(m_control.IsWindowVisible())) {
        m_widget->setVisible(m_control.IsWindowVisible());
    }
    ShowState();
    m_refreshing = false;
}

}  // namespace gui
