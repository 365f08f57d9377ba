#pragma once
// A label, a group box or an icon bound to a CStatic. Labels show their text as plain text
// (never as markup), aligned as the model says. GUI thread only.
#include <QWidget>

#include "controls/Static.h"
#include "gui/ControlBinding.h"

namespace gui {

class StaticBinding final : public ControlBinding {
  public:
    // widget: a QLabel (label, icon), a QGroupBox (group box) or an OwnerDrawStatic.
    StaticBinding(platform::CStatic& control, QWidget& widget);

  protected:
    void ShowState() override;

  private:
    platform::CStatic& m_static;
};

}  // namespace gui
