#include "gui/ProgressBinding.h"

namespace gui {

ProgressBinding::ProgressBinding(platform::CProgressCtrl& progress, QProgressBar& widget)
    : ControlBinding(progress, widget), m_progress(progress), m_widget(widget) {
    m_widget.setTextVisible(false);
}

void ProgressBinding::ShowState() {
    int lower = 0, upper = 0;
    m_progress.GetRange(lower, upper);
    m_widget.setRange(lower, upper);
    m_widget.setValue(m_progress.GetPos());
}

}  // namespace gui
