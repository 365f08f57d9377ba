#include "gui/EditBinding.h"

namespace gui {

EditBinding::EditBinding(platform::CEdit& edit, QLineEdit& widget)
    : ControlBinding(edit, widget), m_edit(edit), m_widget(widget) {
    m_widget.setEchoMode(m_edit.IsPassword() ? QLineEdit::Password : QLineEdit::Normal);
    // textEdited is the user's typing only, never a text set by the program.
    QObject::connect(&m_widget, &QLineEdit::textEdited, &m_widget, [this](const QString& text) {
        if (!Refreshing()) m_edit.UserSetText(text.toStdString());
    });
}

void EditBinding::ShowState() {
    const QString text = QString::fromStdString(m_edit.GetWindowText());
    // Setting an equal text would move the caret while the user types.
    if (m_widget.text() != text) m_widget.setText(text);
}

}  // namespace gui
