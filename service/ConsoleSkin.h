#pragma once
// Installs, for its lifetime, the dialog view factory of the service: the main dialog is
// shown as a ConsoleView, any other dialog without a view. It also routes a close request
// (a signal) to the main dialog, whether or not it is shown yet. Window thread only.
#include <chrono>
#include <string>

#include "controls/DialogView.h"
#include "service/ConsoleReporter.h"
#include "service/ServiceOptions.h"

namespace service {

class ConsoleView;

class ConsoleSkin {
  public:
    ConsoleSkin(ConsoleReporter& reporter, RestartTimes times);
    ~ConsoleSkin();
    ConsoleSkin(const ConsoleSkin&) = delete;
    ConsoleSkin& operator=(const ConsoleSkin&) = delete;

    // Closes the main dialog the way its window's close box does. Before the dialog is
    // shown, it closes as soon as it is, without a Start.
    void RequestClose();

    // How often the stream summary is printed while the main dialog is shown; zero: never,
    // and the dialog then decodes nothing.
    void SetStreamSummaryPeriod(std::chrono::milliseconds period) { m_summaryPeriod = period; }
    // Where the web console listens whatever the settings say (--web); empty: as they say.
    void SetWebListen(std::string listen) { m_webListen = std::move(listen); }

  private:
    class TrackedView;

    ConsoleReporter& m_reporter;
    RestartTimes m_times;
    std::chrono::milliseconds m_summaryPeriod{0};
    std::string m_webListen;
    platform::DialogViewFactory m_previous;
    ConsoleView* m_shown = nullptr;
    bool m_closeRequested = false;
};

}  // namespace service
