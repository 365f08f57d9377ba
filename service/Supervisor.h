#pragma once
// Presses Start again when nobody else would: the dialog stops a run on its own (a mode-2
// or mode-3 source that closes) and the watchdog may leave the input open with the uplink
// stopped; a window's user answers that with Start, a service has no user. The supervisor
// checks the run's state periodically and lets RestartPolicy say when; every restart, and
// every wait for one, is reported with its reason.
//
// Lives on the dialog's window thread and touches the dialog only there.
#include <chrono>

#include "platform/EventLoop.h"
#include "service/ConsoleReporter.h"
#include "service/RestartPolicy.h"

namespace app {
class CStelvaneDlg;
}

namespace service {

class Supervisor {
  public:
    Supervisor(app::CStelvaneDlg& dlg, ConsoleReporter& reporter, RestartPolicy policy,
               std::chrono::milliseconds checkPeriod);
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // Presses Start now and watches the run from then on.
    void Begin();
    // No further checks or restarts (the program is closing).
    void Stop();

  private:
    void Check();
    void PressStart();

    app::CStelvaneDlg& m_dlg;
    ConsoleReporter& m_reporter;
    RestartPolicy m_policy;
    std::chrono::milliseconds m_checkPeriod;
    platform::EventLoop::TimerId m_timer = 0;
    bool m_inStart = false;  // OnStart may wait on the loop; no check nests inside it
};

}  // namespace service
