#pragma once
// A single-line edit bound to a CEdit; a password edit shows only bullets. GUI thread only.
#include <QLineEdit>

#include "controls/Edit.h"
#include "gui/ControlBinding.h"

namespace gui {

class EditBinding final : public ControlBinding {
  public:
    EditBinding(platform::CEdit& edit, QLineEdit& widget);

  protected:
    void ShowState() override;

  private:
    platform::CEdit& m_edit;
    QLineEdit& m_widget;
};

}  // namespace gui
