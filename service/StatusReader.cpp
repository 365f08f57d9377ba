/*
 * Builds the web console's snapshot by reading the dialog's members at the moment Read runs. The
 * one thing it keeps itself is the main output's login count for the current run. Observe counts
 * rising login edges and starts over whenever the supervisor's Start count changes. Read calls
 * Observe first, so a login already visible is counted even if no status message has come since.
 * The extra outputs report their own login counts.
 */
#include "service/StatusReader.h"

#include "app/StelvaneDlg.h"
#include "service/Supervisor.h"
#include "web/StreamFigures.h"
#include "web/StreamJson.h"

namespace service {

namespace {

const char* ModeName(int mode) {
    switch (mode) {
        case 0:
            return "serial";
        case 1:
            return "tcp-server";
        case 2:
            return "tcp-client";
        case 3:
            return "ntrip-client";
        default:
            return "unknown";
    }
}

const char* StateName(uplink::ExtraUplink::State state) {
    using State = uplink::ExtraUplink::State;
    switch (state) {
        case State::kStopped:
            return "stopped";
        case State::kAwaitingData:
            return "awaiting-data";
        case State::kConnecting:
            return "connecting";
        case State::kLoggingIn:
            return "logging-in";
        case State::kConnected:
            return "logged-in";
        case State::kWaiting:
            return "waiting";
    }
    return "unknown";
}

// A negative counter is reported as 0.
std::uint64_t Count(int counter) {
    return counter > 0 ? static_cast<std::uint64_t>(counter) : 0;
}

}  // namespace

void StatusReader::Logins::See(bool now) {
    // Only a change from not logged in to logged in counts. For example, the sequence true, true,
    // false, true gives count 2 and Reconnects 1.
    if (now && !loggedIn) ++count;
    loggedIn = now;
}

StatusReader::StatusReader(app::CStelvaneDlg& dlg, const ConsoleReporter& reporter,
                           const Supervisor& supervisor)
    : m_dlg(dlg), m_reporter(reporter), m_supervisor(supervisor) {}

void StatusReader::Observe() {
    // A new Start means a new run, so the count restarts and that run's first login counts as 1,
    // not as a reconnect.
    if (m_supervisor.Starts() != m_run) {
        m_run = m_supervisor.Starts();
        m_main = {};
    }
    // The main output counts as logged in only if the uplink object exists and its login was
    // accepted.
    m_main.See(m_dlg.m_pUplink && m_dlg.m_pUplink->LoginAccepted());
}

web::StatusSnapshot StatusReader::Read(bool withStream) {
    Observe();
    web::StatusSnapshot status;
    // Either flag set makes the station count as running.
    status.running = m_dlg.m_bUplinkEnabled != 0 || m_dlg.m_bInputRunning != 0;
    status.input = ReadInput();
    status.outputs.push_back(ReadMainOutput());
    // Every slot is visited and empty slots are skipped. The outputs list is therefore main first,
    // then the existing extra outputs in slot order.
    for (std::size_t slot = 0; slot < app::ExtraOutputs::kSlots; ++slot) {
        const uplink::ExtraUplink* output = m_dlg.m_extraOutputs.At(slot);
        if (!output) continue;
        const uplink::ExtraUplink::Status extra = output->GetStatus();
        web::OutputStatus shown;
        shown.name = output->Name();
        shown.state = StateName(extra.state);
        shown.loggedIn = output->IsLoggedIn();
        shown.bytesSent = extra.sentBytes;
        shown.bytesDropped = extra.droppedBytes;
        shown.lastStatus = extra.lastText;
        // Every login after the first is a reconnect, and no logins means 0.
        shown.reconnects = output->Logins() > 0 ? output->Logins() - 1 : 0;
        status.outputs.push_back(std::move(shown));
    }
    status.localOutputs = ReadLocalOutputs();
    status.events = m_reporter.RecentLines();
    // A service started with --stream-summary 0 decodes nothing: the page says so.
    if (withStream && m_dlg.m_bDecodeStream) {
        status.streamJson = web::StreamJson(m_dlg.StreamMonitor(), m_dlg.m_streamClock());
    }
    if (m_dlg.m_bDecodeStream) {
        status.stream = web::StreamFiguresOf(m_dlg.StreamMonitor(), m_dlg.m_streamClock());
    }
    status.stationSettings = m_dlg.SettingsFromMembers();
    status.extraSettings = m_dlg.m_extraSettings;
    return status;
}

web::InputStatus StatusReader::ReadInput() const {
    web::InputStatus input;
    input.mode = ModeName(m_dlg.m_nCommType);
    // Type 2 and any unknown type fall to the default and show ip:port. Only type 3 adds the mount
    // point.
    switch (m_dlg.m_nCommType) {
        case 0:
            input.peer = m_dlg.m_strComPort;
            break;
        case 1:
            input.peer = "port " + m_dlg.m_strNetworkPort;
            break;
        case 3:
            input.peer = m_dlg.m_strNetworkIP + ":" + m_dlg.m_strNetworkPort + "/" +
                         m_dlg.m_strNetworkMountPoint;
            break;
        default:
            input.peer = m_dlg.m_strNetworkIP + ":" + m_dlg.m_strNetworkPort;
            break;
    }
    input.bytesReceived = Count(m_dlg.m_nRecvBytes);
    // An age is given only after bytes have arrived and a last-data time is set. A default
    // time_point means no data was ever timed.
    if (m_dlg.m_nRecvBytes > 0 && m_dlg.m_lastDataAt != Clock::time_point{}) {
        input.lastDataAgeSeconds =
            std::chrono::duration<double>(Clock::now() - m_dlg.m_lastDataAt).count();
    }
    if (m_dlg.m_bInputRunning) {
        // A running input is "connected" once data has come, and "connecting" before that. An
        // input that is not running while the uplink is still enabled is "failed", because the run
        // was meant to be on.
        input.state = input.lastDataAgeSeconds ? "connected" : "connecting";
    } else {
        input.state = m_dlg.m_bUplinkEnabled ? "failed" : "stopped";
    }
    return input;
}

std::vector<web::LocalOutputStatus> StatusReader::ReadLocalOutputs() const {
    std::vector<web::LocalOutputStatus> shown;
    const auto counts = m_dlg.m_localOutputs.ClientCounts();
    // The running outputs are the enabled ones of the settings in their order, less any that
    // could not be made; each is named after the address it serves.
    std::size_t next = 0;
    // The settings and the running outputs' counts are walked in step. An enabled output with no
    // matching entry does not advance next, so the following output is matched against the same
    // entry.
    for (const settings::LocalOutputSettings& local : m_dlg.m_extraSettings.localOutputs) {
        if (!local.bEnabled) continue;
        web::LocalOutputStatus status;
        status.kind = local.strKind;
        const bool listens = local.strKind == "ntrip" || local.strKind == "tcp";
        status.address = listens ? local.strListen : local.strTarget;
        // Matches by suffix. For example, with enabled outputs listening on ":2101" and ":2102"
        // and a single count entry whose name ends in ":2102", the first output is shown as not
        // serving and the second gets that entry's name and client count.
        if (next < counts.size() && counts[next].first.ends_with(status.address)) {
            status.name = counts[next].first;
            status.serving = true;
            status.clients = counts[next].second;
            ++next;
        }
        shown.push_back(std::move(status));
    }
    return shown;
}

web::OutputStatus StatusReader::ReadMainOutput() const {
    web::OutputStatus output;
    output.name = "main";
    output.main = true;
    const CStaticReferenceStation_Client* uplink = m_dlg.m_pUplink.get();
    // Checked from the furthest stage back: accepted login, then connected, then connecting. An
    // enabled uplink that is none of these is waiting.
    if (!m_dlg.m_bUplinkEnabled || !uplink) {
        output.state = "stopped";
    } else if (uplink->LoginAccepted()) {
        output.state = "logged-in";
    } else if (uplink->IsConnected()) {
        output.state = "logging-in";
    } else if (uplink->IsConnecting()) {
        output.state = "connecting";
    } else {
        output.state = "waiting";
    }
    // True exactly when the state above is "logged-in".
    output.loggedIn = m_dlg.m_bUplinkEnabled && uplink && uplink->LoginAccepted();
    output.bytesSent = Count(m_dlg.m_nOutputBytes);
    // Dropped bytes are read whenever the uplink object exists, even while the uplink is disabled.
    output.bytesDropped = uplink ? uplink->DroppedBytes() : 0;
    output.lastStatus = m_dlg.m_strUplinkStatus;
    output.reconnects = m_main.Reconnects();
    return output;
}

}  // namespace service
