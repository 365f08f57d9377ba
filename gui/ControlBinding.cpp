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
    ShowState();
    m_refreshing = false;
}

}  // namespace gui
