#pragma once
// A combo box bound to a CComboBox: a drop-down list (no edit part) or a drop-down combo
// whose edit part the user may type into. GUI thread only.
#include <QComboBox>

#include "controls/ComboBox.h"
#include "gui/ControlBinding.h"

namespace gui {

class ComboBoxBinding final : public ControlBinding {
  public:
    ComboBoxBinding(platform::CComboBox& combo, QComboBox& widget);

  protected:
    void ShowState() override;

  private:
    bool ItemsDiffer() const;

    platform::CComboBox& m_combo;
    QComboBox& m_widget;
};

}  // namespace gui
