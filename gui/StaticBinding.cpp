#include "gui/StaticBinding.h"

#include <QGroupBox>
#include <QLabel>

#include "gui/StelvaneIcon.h"

namespace gui {

namespace {

Qt::Alignment AlignmentOf(platform::TextAlign align) {
    switch (align) {
        case platform::TextAlign::Right:
            return Qt::AlignRight | Qt::AlignTop;
        case platform::TextAlign::Center:
            return Qt::AlignHCenter | Qt::AlignTop;
        case platform::TextAlign::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

StaticBinding::StaticBinding(platform::CStatic& control, QWidget& widget)
    : ControlBinding(control, widget), m_static(control) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(AlignmentOf(m_static.Alignment()));
        if (m_static.Kind() == platform::ControlKind::Icon) {
            label->setPixmap(StelvaneIconPixmap(32));  // the program has this one icon
        }
    }
}

void StaticBinding::ShowState() {
    const QString text = QString::fromStdString(m_static.GetWindowText());
    if (auto* label = qobject_cast<QLabel*>(Widget())) {
        if (m_static.Kind() != platform::ControlKind::Icon && label->text() != text) {
            label->setText(text);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(Widget())) {
        if (group->title() != text) group->setTitle(text);
    } else if (m_static.IsOwnerDrawn()) {
        Widget()->update();  // the model has new content to paint
    }
}

}  // namespace gui
