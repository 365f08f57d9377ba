#include "gui/ButtonBinding.h"

namespace gui {

ButtonBinding::ButtonBinding(platform::CButton& button, QAbstractButton& widget)
    : ControlBinding(button, widget), m_button(button), m_widget(widget) {
    m_widget.setCheckable(m_button.IsCheckBox());
    QObject::connect(&m_widget, &QAbstractButton::clicked, &m_widget, [this] {
        if (Refreshing()) return;
        m_button.UserClick();
        Refresh();  // the model decides the check state, even when it ignored the click
    });
}

void ButtonBinding::ShowState() {
    const QString text = QString::fromStdString(m_button.GetWindowText());
    if (m_widget.text() != text) m_widget.setText(text);
    if (m_button.IsCheckBox()) m_widget.setChecked(m_button.GetCheck() == platform::BST_CHECKED);
}

}  // namespace gui
