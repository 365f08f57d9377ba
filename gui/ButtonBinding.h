#pragma once
// A push button or an auto check box bound to a CButton. GUI thread only.
#include <QAbstractButton>

#include "controls/Button.h"
#include "gui/ControlBinding.h"

namespace gui {

class ButtonBinding final : public ControlBinding {
  public:
    ButtonBinding(platform::CButton& button, QAbstractButton& widget);

  protected:
    void ShowState() override;

  private:
    platform::CButton& m_button;
    QAbstractButton& m_widget;
};

}  // namespace gui
