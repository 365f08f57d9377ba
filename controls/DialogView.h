#pragma once
// DialogView: what shows a dialog on screen. CDialog::DoModal asks the installed factory for
// a view after OnInitDialog, calls Show, runs the loop until EndDialog, then calls Hide and
// destroys the view. The window installs a factory that builds widgets from
// CDialog::Template() bound to CDialog::ItemAt(i); with no factory (the service, tests)
// dialogs run without any view. Window thread only.
#include <functional>
#include <memory>

namespace platform {

class CDialog;

class DialogView {
  public:
    virtual ~DialogView() = default;
    // The dialog's controls exist and hold their initial state.
    virtual void Show(CDialog& dialog) = 0;
    // The modal run has ended; the controls still exist until the view is destroyed.
    virtual void Hide(CDialog& dialog) = 0;
};

using DialogViewFactory = std::function<std::unique_ptr<DialogView>(CDialog&)>;

// Installs a factory and returns the previous one; an empty factory means no view.
DialogViewFactory SetDialogViewFactory(DialogViewFactory factory);

// The view for a dialog about to be shown, or null.
std::unique_ptr<DialogView> MakeDialogView(CDialog& dialog);

}  // namespace platform
