#pragma once
// The tabs of a dialog bound to a CTabCtrl: a tab widget whose pages are empty; the
// dialog's controls stand above its pane and the model shows those of the selected page.
// GUI thread only.
#include <QTabWidget>

#include "controls/TabCtrl.h"
#include "gui/ControlBinding.h"

namespace gui {

class TabBinding final : public ControlBinding {
  public:
    TabBinding(platform::CTabCtrl& tabs, QTabWidget& widget);

  protected:
    void ShowState() override;

  private:
    platform::CTabCtrl& m_tabs;
    QTabWidget& m_widget;
};

}  // namespace gui
