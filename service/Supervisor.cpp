#include "service/Supervisor.h"

#include <string>

#include "app/NtripClientRequest.h"
#include "app/StelvaneDlg.h"
#include "service/StartLines.h"

namespace service {

namespace {

constexpr std::chrono::milliseconds kRestartLate{1000};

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

Supervisor::Supervisor(app::CStelvaneDlg& dlg, ConsoleReporter& reporter, RestartPolicy policy)
    : m_dlg(dlg), m_reporter(reporter), m_policy(policy) {}

Supervisor::~Supervisor() {
    Stop();
}

void Supervisor::Begin() {
    if (m_taps.empty()) {
        // The dialog's own monitor timer also catches a change made anywhere else.
        for (UINT msg : {WM_CHANNEL_EVENT, WM_TIMER}) {
            m_taps.push_back(std::make_unique<MessageTap>(m_dlg, msg, [this] { Check(); }));
        }
    }
    PressStart();
}

void Supervisor::StartAgainAfter(const std::function<void()>& change) {
    DisarmRestartTimer();
    m_inStart = true;
    change();
    m_inStart = false;
    Begin();
}

void Supervisor::Stop() {
    DisarmRestartTimer();
    // Reverse order: each tap puts back the handler it found.
    while (!m_taps.empty()) m_taps.pop_back();
}

void Supervisor::Check() {
    if (m_inStart) return;
    const bool relaying = m_dlg.m_bInputRunning && m_dlg.m_bUplinkEnabled;
    const bool wasPending = m_policy.RestartPending();
    if (m_policy.Check(RestartPolicy::Clock::now(), relaying)) {
        DisarmRestartTimer();
        m_reporter.Report("service", "pressing Start again: " + Reason(m_dlg));
        PressStart();
        return;
    }
    if (!m_policy.RestartPending()) {
        DisarmRestartTimer();
    } else if (!wasPending) {
        m_reporter.Report("service",
                          Reason(m_dlg) + "; Start again in " + Describe(m_policy.CurrentDelay()));
        ArmRestartTimer();
    }
}

void Supervisor::PressStart() {
    // What this Start relays where, before its connection lines. Start reads the controls
    // first; so does this account of it.
    m_dlg.UpdateData(TRUE);
    const app::NtripRequestKind ntripRequest = app::ChooseNtripRequestKind(
        m_dlg.m_bGetSourceTable != 0, m_dlg.m_comboMountPoint.GetCurSel(),
        m_dlg.m_strNetworkMountPoint);
    for (const StartLine& line :
         StartLines(m_dlg.SettingsFromMembers(), m_dlg.m_extraSettings, ntripRequest)) {
        m_reporter.Report(line.tag, line.text);
    }
    m_inStart = true;
    ++m_starts;
    m_dlg.OnStart();
    m_inStart = false;
    Check();
}

void Supervisor::ArmRestartTimer() {
    DisarmRestartTimer();
    using namespace std::chrono;
    const auto left = ceil<milliseconds>(m_policy.Deadline() - RestartPolicy::Clock::now());
    // A restart waits at least its delay; a second more matters to nobody, and the loop may
    // well wake for something else by then.
    m_restartTimer =
        m_dlg.Loop().AddLazyTimer(std::max(left, milliseconds(1)), kRestartLate, [this] {
            DisarmRestartTimer();
            Check();
            // Woken before the deadline (a clock step): wait for the rest of it.
            if (m_policy.RestartPending() && m_restartTimer == 0) ArmRestartTimer();
        });
}

void Supervisor::DisarmRestartTimer() {
    if (m_restartTimer == 0) return;
    m_dlg.Loop().RemoveTimer(m_restartTimer);
    m_restartTimer = 0;
}

}  // namespace service
