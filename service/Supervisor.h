#pragma once
// Presses Start again when nobody else would: the dialog stops a run on its own (a mode-2
// or mode-3 source that closes) and the watchdog may leave the input open with the uplink
// stopped; a window's user answers that with Start, a service has no user. RestartPolicy
// says when; every restart, and every wait for one, is reported with its reason. Every Start it
// presses is preceded by the start lines: what the run reads and where it relays.
//
// The run's state changes only while the dialog handles a channel event or its own timer,
// or while Start runs, so the supervisor looks right after those and otherwise sleeps: a
// timer of its own is armed only while a restart is due, for the moment it is due (run at the
// loop's first wake-up from then on, at most a second after it).
//
// Lives on the dialog's window thread and touches the dialog only there.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"
#include "service/ConsoleReporter.h"
#include "service/MessageTap.h"
#include "service/RestartPolicy.h"

namespace app {
class CStelvaneDlg;
}

namespace service {

class Supervisor {
  public:
    Supervisor(app::CStelvaneDlg& dlg, ConsoleReporter& reporter, RestartPolicy policy);
    ~Supervisor();
    Supervisor(const Supervisor&) = delete;
    Supervisor& operator=(const Supervisor&) = delete;

    // Presses Start now and watches the run from then on.
    void Begin();
    // Runs change (which stops the run and changes its settings), then presses Start as
    // Begin does; no restart is announced or armed for the stop in between.
    void StartAgainAfter(const std::function<void()>& change);
    // How many times Start has been pressed: a new number is a new run.
    unsigned Starts() const { return m_starts; }
    // No further checks or restarts (the program is closing).
    void Stop();

  private:
    void Check();
    void PressStart();
    void ArmRestartTimer();
    void DisarmRestartTimer();

    app::CStelvaneDlg& m_dlg;
    ConsoleReporter& m_reporter;
    RestartPolicy m_policy;
    std::vector<std::unique_ptr<MessageTap>> m_taps;
    platform::EventLoop::TimerId m_restartTimer = 0;
    // OnStart may wait on the loop, and a change between runs stops the run on purpose: no
    // check nests inside either.
    bool m_inStart = false;
    unsigned m_starts = 0;
};

}  // namespace service
