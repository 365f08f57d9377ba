#include "service/Supervisor.h"

#include <string>

#include "app/StelvaneDlg.h"

namespace service {

namespace {

// Why a run that is not relaying needs Start, from the dialog's two flags.
std::string Reason(const app::CStelvaneDlg& dlg) {
    if (dlg.m_bInputRunning) return "the input is open but the uplink is stopped";
    if (dlg.m_bUplinkEnabled) return "the input is not running";
    return "the run has ended";
}

std::string Describe(std::chrono::milliseconds delay) {
    const auto ms = delay.count();
    if (ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace

Supervisor::Supervisor(app::CStelvaneDlg& dlg, ConsoleReporter& reporter, RestartPolicy policy,
                       std::chrono::milliseconds checkPeriod)
    : m_dlg(dlg), m_reporter(reporter), m_policy(policy), m_checkPeriod(checkPeriod) {}

Supervisor::~Supervisor() {
    Stop();
}

void Supervisor::Begin() {
    PressStart();
    if (m_timer == 0) m_timer = m_dlg.Loop().AddTimer(m_checkPeriod, [this] { Check(); });
}

void Supervisor::Stop() {
    if (m_timer == 0) return;
    m_dlg.Loop().RemoveTimer(m_timer);
    m_timer = 0;
}

void Supervisor::Check() {
    if (m_inStart) return;
    const bool relaying = m_dlg.m_bInputRunning && m_dlg.m_bUplinkEnabled;
    const bool wasPending = m_policy.RestartPending();
    const auto delay = m_policy.CurrentDelay();
    if (m_policy.Check(RestartPolicy::Clock::now(), relaying)) {
        m_reporter.Report("service", "pressing Start again: " + Reason(m_dlg));
        PressStart();
        return;
    }
    if (!wasPending && m_policy.RestartPending()) {
        m_reporter.Report("service", Reason(m_dlg) + "; Start again in " + Describe(delay));
    }
}

void Supervisor::PressStart() {
    m_inStart = true;
    m_dlg.OnStart();
    m_inStart = false;
}

}  // namespace service
