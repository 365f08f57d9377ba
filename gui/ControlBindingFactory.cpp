#include "gui/ControlBindingFactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "gui/ButtonBinding.h"
#include "gui/ComboBoxBinding.h"
#include "gui/EditBinding.h"
#include "gui/ListBoxBinding.h"
#include "gui/OwnerDrawStatic.h"
#include "gui/ProgressBinding.h"
#include "gui/StaticBinding.h"
#include "gui/TabBinding.h"

namespace gui {

namespace {

using platform::ControlKind;

template <class Model>
Model* As(platform::CControl& control) {
    return dynamic_cast<Model*>(&control);
}

std::unique_ptr<ControlBinding> MakeButton(platform::CButton& model, ControlKind kind,
                                           QWidget& parent) {
    if (kind == ControlKind::AutoCheckBox) {
        auto* box = new QCheckBox(&parent);
        return std::make_unique<ButtonBinding>(model, *box);
    }
    auto* button = new QPushButton(&parent);
    // Enter never presses a button here, whether it has the focus or is the default one.
    button->setAutoDefault(false);
    button->setDefault(false);
    return std::make_unique<ButtonBinding>(model, *button);
}

std::unique_ptr<ControlBinding> MakeStatic(platform::CStatic& model, ControlKind kind,
                                           QWidget& parent) {
    if (kind == ControlKind::GroupBox) {
        auto* group = new QGroupBox(&parent);
        // Like the frame it stands for, it takes no clicks from the controls inside it.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        return std::make_unique<StaticBinding>(model, *group);
    }
    if (model.IsOwnerDrawn()) {
        return std::make_unique<StaticBinding>(model, *new OwnerDrawStatic(model, &parent));
    }
    auto* label = new QLabel(&parent);
    return std::make_unique<StaticBinding>(model, *label);
}

std::unique_ptr<ControlBinding> MakeBinding(platform::CControl& control, ControlKind kind,
                                            QWidget& parent) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::AutoCheckBox:
            if (auto* model = As<platform::CButton>(control))
                return MakeButton(*model, kind, parent);
            break;
        case ControlKind::Edit:
            if (auto* model = As<platform::CEdit>(control)) {
                return std::make_unique<EditBinding>(*model, *new QLineEdit(&parent));
            }
            break;
        case ControlKind::ComboBox:
            if (auto* model = As<platform::CComboBox>(control)) {
                return std::make_unique<ComboBoxBinding>(*model, *new QComboBox(&parent));
            }
            break;
        case ControlKind::ListBox:
            if (auto* model = As<platform::CListBox>(control)) {
                return std::make_unique<ListBoxBinding>(*model, *new QListView(&parent));
            }
            break;
        case ControlKind::ProgressBar:
            if (auto* model = As<platform::CProgressCtrl>(control)) {
                return std::make_unique<ProgressBinding>(*model, *new QProgressBar(&parent));
            }
            break;
        case ControlKind::Tab:
            if (auto* model = As<platform::CTabCtrl>(control)) {
                return std::make_unique<TabBinding>(*model, *new QTabWidget(&parent));
            }
            break;
        case ControlKind::Label:
        case ControlKind::GroupBox:
        case ControlKind::Icon:
            if (auto* model = As<platform::CStatic>(control))
                return MakeStatic(*model, kind, parent);
            break;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<ControlBinding> CreateControlBinding(platform::CControl& control,
                                                     const platform::ControlTemplate& entry,
                                                     QWidget& parent) {
    auto binding = MakeBinding(control, entry.kind, parent);
    if (binding) binding->Attach();
    return binding;
}

}  // namespace gui
