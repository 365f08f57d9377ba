#pragma once
// QtDialogView: shows a dialog model as a DialogWindow while CDialog::DoModal runs it.
// A dialog shown while another is open becomes a modal box over it. A dialog shown without
// a modal run (created with CDialog::Create) is a modeless window of its own, never the
// parent of later boxes. GUI thread only.
// Install() makes every dialog run on this thread show through it.
#include <memory>

#include "controls/DialogView.h"
#include "gui/DialogWindow.h"

namespace gui {

class QtDialogView final : public platform::DialogView {
  public:
    explicit QtDialogView(platform::CDialog& dialog);
    ~QtDialogView() override;

    void Show(platform::CDialog& dialog) override;
    void Hide(platform::CDialog& dialog) override;

    DialogWindow* Window() const { return m_window.get(); }

    // The window of the innermost dialog shown, or null.
    static DialogWindow* TopWindow();

    // Installs the factory of these views (and returns the previous factory).
    static platform::DialogViewFactory Install();

  private:
    std::unique_ptr<DialogWindow> m_window;
    bool m_modal = true;
    bool m_shown = false;
};

}  // namespace gui
