#pragma once
// A progress bar bound to a CProgressCtrl. GUI thread only.
#include <QProgressBar>

#include "controls/ProgressCtrl.h"
#include "gui/ControlBinding.h"

namespace gui {

class ProgressBinding final : public ControlBinding {
  public:
    ProgressBinding(platform::CProgressCtrl& progress, QProgressBar& widget);

  protected:
    void ShowState() override;

  private:
    platform::CProgressCtrl& m_progress;
    QProgressBar& m_widget;
};

}  // namespace gui
