#pragma once
// For a test's scope, every dialog shown runs one action (a click, EndDialog) once it is on
// screen, in place of a window; the previous view factory comes back afterwards.
#include <functional>
#include <memory>
#include <utility>

#include "controls/Dialog.h"
#include "controls/DialogView.h"

namespace testsupport {

class ActingView : public platform::DialogView {
  public:
    explicit ActingView(std::function<void(platform::CDialog&)> action)
        : m_action(std::move(action)) {}
    void Show(platform::CDialog& dialog) override { m_action(dialog); }
    void Hide(platform::CDialog&) override {}

  private:
    std::function<void(platform::CDialog&)> m_action;
};

class ViewFactoryScope {
  public:
    explicit ViewFactoryScope(std::function<void(platform::CDialog&)> action)
        : m_previous(platform::SetDialogViewFactory(
              [action](platform::CDialog&) { return std::make_unique<ActingView>(action); })) {}
    ~ViewFactoryScope() { platform::SetDialogViewFactory(m_previous); }
    ViewFactoryScope(const ViewFactoryScope&) = delete;
    ViewFactoryScope& operator=(const ViewFactoryScope&) = delete;

  private:
    platform::DialogViewFactory m_previous;
};

}  // namespace testsupport
