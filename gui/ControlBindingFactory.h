#pragma once
// Makes the widget of one template entry as a child of the window, and binds it to the
// control model the dialog created for that entry. GUI thread only.
#include <QWidget>
#include <memory>

#include "controls/Control.h"
#include "controls/DialogTemplate.h"
#include "gui/ControlBinding.h"

namespace gui {

// Null when the model is not of the kind the entry asks for (nothing is created then).
std::unique_ptr<ControlBinding> CreateControlBinding(platform::CControl& control,
                                                     const platform::ControlTemplate& entry,
                                                     QWidget& parent);

}  // namespace gui
