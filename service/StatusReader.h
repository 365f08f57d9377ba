#pragma once
// What the web console shows of the station, read from the main dialog: the input, every
// output, the service's last lines and both settings. It also keeps what the main dialog does
// not: how often the main output logged in again in this run, and for that it is told after
// every uplink status and timer the dialog handles (the extra outputs count their own logins).
// Nothing of it runs for a chunk of the stream: the input's figures are the dialog's own,
// read when a snapshot is taken.
// Window thread only.
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/ExtraOutputs.h"
#include "service/ConsoleReporter.h"
#include "web/StatusSnapshot.h"

namespace app {
class CStelvaneDlg;
}

namespace service {

class Supervisor;

class StatusReader {
  public:
    using Clock = std::chrono::steady_clock;

    StatusReader(app::CStelvaneDlg& dlg, const ConsoleReporter& reporter,
                 const Supervisor& supervisor);

    // After the dialog has handled an uplink status or a timer.
    void Observe();
    // withStream: the stream's JSON too, which only /api/stream answers and which costs more
    // than all the rest.
    web::StatusSnapshot Read(bool withStream);

  private:
    // The main output's logins in this run; every one after the first is a reconnect.
    struct Logins {
        bool loggedIn = false;
        std::uint32_t count = 0;

        void See(bool now);
        std::uint32_t Reconnects() const { return count > 1 ? count - 1 : 0; }
    };

    web::InputStatus ReadInput() const;
    web::OutputStatus ReadMainOutput() const;
    std::vector<web::LocalOutputStatus> ReadLocalOutputs() const;

    app::CStelvaneDlg& m_dlg;
    const ConsoleReporter& m_reporter;
    const Supervisor& m_supervisor;  // it presses every Start of the service
    unsigned m_run = 0;              // the run counted, by the supervisor's count of Starts
    Logins m_main;
};

}  // namespace service
