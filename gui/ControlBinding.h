#pragma once
// ControlBinding: ties one widget to one control model, both ways. The model's changes show
// in the widget at once (the binding is the model's observer); the user's input goes into
// the model through its User* methods, which notify the dialog. GUI thread only.
// The widget belongs to the window; the binding must go before the widget and the model.
#include <QPointer>
#include <QWidget>

#include "controls/Control.h"

namespace gui {

class ControlBinding {
  public:
    ControlBinding(platform::CControl& control, QWidget& widget);
    virtual ~ControlBinding();
    ControlBinding(const ControlBinding&) = delete;
    ControlBinding& operator=(const ControlBinding&) = delete;

    // Starts following the model and shows its present state.
    void Attach();
    // Shows the model's whole state in the widget.
    void Refresh();

    platform::CControl& Control() const { return m_control; }
    QWidget* Widget() const { return m_widget; }

  protected:
    // Writes the kind's own state (text, items, check...) into the widget.
    virtual void ShowState() = 0;
    // True while Refresh writes the widget: widget signals then are not the user's.
    bool Refreshing() const { return m_refreshing; }

  private:
    platform::CControl& m_control;
    QPointer<QWidget> m_widget;
    bool m_refreshing = false;
};

}  // namespace gui
