/*
 * Replaces the dialog view factory for the skin's lifetime: the main dialog gets a TrackedView,
 * which wraps a ConsoleView and, while shown, a stream summary printer. The skin keeps a pointer
 * to the shown view so that RequestClose reaches it.
 */
#include "service/ConsoleSkin.h"

#include <memory>

#include "app/StelvaneDlg.h"
#include "service/ConsoleView.h"
#include "service/StreamSummaryPrinter.h"

namespace service {

// A ConsoleView that the skin knows about while it is shown, so a close request reaches it.
class ConsoleSkin::TrackedView final : public platform::DialogView {
  public:
    TrackedView(ConsoleSkin& skin, app::CStelvaneDlg& dlg)
        : m_skin(skin), m_dlg(dlg), m_view(dlg, skin.m_reporter, skin.m_times, skin.m_webListen) {
        m_dlg.m_bDecodeStream = skin.m_summaryPeriod.count() > 0;
    }

    void Show(platform::CDialog& dialog) override {
        // A close requested earlier makes ConsoleView::Show return before the supervisor begins or
        // the web console opens.
        if (m_skin.m_closeRequested) m_view.Close();
        m_view.Show(dialog);
        m_skin.m_shown = &m_view;
        m_summary = std::make_unique<StreamSummaryPrinter>(m_dlg, m_skin.m_reporter,
                                                           m_skin.m_summaryPeriod);
    }
    void Hide(platform::CDialog& dialog) override {
        // m_shown is cleared before hiding, so a later RequestClose only sets the flag.
        m_summary.reset();
        m_skin.m_shown = nullptr;
        m_view.Hide(dialog);
    }

  private:
    ConsoleSkin& m_skin;
    app::CStelvaneDlg& m_dlg;
    ConsoleView m_view;
    std::unique_ptr<StreamSummaryPrinter> m_summary;
};

ConsoleSkin::ConsoleSkin(ConsoleReporter& reporter, RestartTimes times)
    : m_reporter(reporter), m_times(times) {
    m_previous = platform::SetDialogViewFactory(
        [this](platform::CDialog& dialog) -> std::unique_ptr<platform::DialogView> {
            auto* main = dynamic_cast<app::CStelvaneDlg*>(&dialog);
            // Other dialogs get no view.
            if (!main) return nullptr;
            return std::make_unique<TrackedView>(*this, *main);
        });
}

ConsoleSkin::~ConsoleSkin() {
    // The previous factory comes back, so no later dialog captures this destroyed skin.
    platform::SetDialogViewFactory(std::move(m_previous));
}

void ConsoleSkin::RequestClose() {
    m_closeRequested = true;
    if (m_shown) m_shown->Close();
}

}  // namespace service
