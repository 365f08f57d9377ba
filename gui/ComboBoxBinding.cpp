#include "gui/ComboBoxBinding.h"

#include <QLineEdit>

namespace gui {

ComboBoxBinding::ComboBoxBinding(platform::CComboBox& combo, QComboBox& widget)
    : ControlBinding(combo, widget), m_combo(combo), m_widget(widget) {
    const bool editable = !m_combo.IsDropDownList();
    m_widget.setEditable(editable);
    if (editable) {
        // The list is the model's alone: typing adds no item and completes nothing.
        m_widget.setInsertPolicy(QComboBox::NoInsert);
        m_widget.setCompleter(nullptr);
        QObject::connect(m_widget.lineEdit(), &QLineEdit::textEdited, &m_widget,
                         [this](const QString& text) {
                             if (!Refreshing()) m_combo.UserSetText(text.toStdString());
                         });
    }
    // activated is the user's choice only, never a selection made by the program.
    QObject::connect(&m_widget, &QComboBox::activated, &m_widget, [this](int index) {
        if (Refreshing()) return;
        m_combo.UserSelect(index);
        Refresh();
    });
}

bool ComboBoxBinding::ItemsDiffer() const {
    const auto& items = m_combo.Items();
    if (static_cast<int>(items.size()) != m_widget.count()) return true;
    for (int i = 0; i < m_widget.count(); ++i) {
        if (m_widget.itemText(i) != QString::fromStdString(items[i])) return true;
    }
    return false;
}

void ComboBoxBinding::ShowState() {
    if (ItemsDiffer()) {
        m_widget.clear();
        for (const std::string& item : m_combo.Items()) {
            m_widget.addItem(QString::fromStdString(item));
        }
    }
    if (m_widget.currentIndex() != m_combo.GetCurSel())
        m_widget.setCurrentIndex(m_combo.GetCurSel());
    if (m_widget.isEditable()) {
        const QString text = QString::fromStdString(m_combo.GetWindowText());
        if (m_widget.currentText() != text) m_widget.setEditText(text);
    }
}

}  // namespace gui
