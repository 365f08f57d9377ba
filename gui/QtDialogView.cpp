#include "gui/QtDialogView.h"

#include <algorithm>
#include <vector>

namespace gui {

namespace {
// The windows shown, innermost last: the parent of the next box.
std::vector<DialogWindow*>& ShownWindows() {
    static std::vector<DialogWindow*> windows;
    return windows;
}
}  // namespace

QtDialogView::QtDialogView(platform::CDialog& dialog)
    // A modeless window has no parent: it must not go with the window it was opened from,
    // whose dialog owns it and lets it go itself.
    : m_window(std::make_unique<DialogWindow>(dialog, dialog.IsRunning() ? TopWindow() : nullptr)),
      m_modal(dialog.IsRunning()) {}

QtDialogView::~QtDialogView() {
    if (m_shown) Hide(m_window->Dialog());
}

void QtDialogView::Show(platform::CDialog&) {
    if (m_shown) return;
    m_shown = true;
    if (m_modal) ShownWindows().push_back(m_window.get());
    m_window->show();
    m_window->activateWindow();
}

void QtDialogView::Hide(platform::CDialog&) {
    if (!m_shown) return;
    m_shown = false;
    auto& windows = ShownWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), m_window.get()), windows.end());
    m_window->hide();
}

DialogWindow* QtDialogView::TopWindow() {
    return ShownWindows().empty() ? nullptr : ShownWindows().back();
}

platform::DialogViewFactory QtDialogView::Install() {
    return platform::SetDialogViewFactory(
        [](platform::CDialog& dialog) -> std::unique_ptr<platform::DialogView> {
            return std::make_unique<QtDialogView>(dialog);
        });
}

}  // namespace gui
