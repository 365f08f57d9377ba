/*
 * Keeps one uplink per output slot and feeds each one the data given to the main output. Configure
 * compares each slot's wanted settings with those it last built from and rebuilds only the slots
 * that changed, wiring in the backups, the corrections gate and the status-text sink. Start, Send,
 * OnTick and Stop then pass through to every built uplink; Send first runs the slot's shaping when
 * that shaping is active. The free functions turn stored settings into the uplink's address and
 * protocol values.
 */
#include "app/ExtraOutputs.h"

#include <optional>
#include <vector>

#include "platform/HostPort.h"
#include "platform/Text.h"

namespace app {

ServerInfo ServerInfoOf(const settings::ExtraOutputSettings& output, const std::string& caFile) {
    ServerInfo info;
    // Host, login and mount point are trimmed, and the port is turned into a number.
    info.strServerIP = platform::Trim(output.strHost);
    info.nServerPort = platform::AtoI(output.strPort);
    info.strUser = platform::Trim(output.strUser);
    info.strPassword = platform::Trim(output.strPassword);
    info.strMountpoint = platform::Trim(output.strMountpoint);
    info.bTls = output.bTls != 0;
    // The CA file is attached only when the output uses TLS; an output without TLS carries none.
    if (info.bTls) info.strCaFile = platform::Trim(caFile);
    return info;
}

// Only the exact text "ntrip2" selects NTRIP 2; anything else, empty included, is NTRIP 1.
uplink::UploadProtocol ProtocolOf(const settings::ExtraOutputSettings& output) {
    return output.strProtocol == "ntrip2" ? uplink::UploadProtocol::kNtrip2
                                          : uplink::UploadProtocol::kNtrip1;
}

uplink::MainProtocol MainProtocolOf(const std::string& stored) {
    if (stored == "ntrip1") return uplink::MainProtocol::kNtrip1;
    if (stored == "ntrip2") return uplink::MainProtocol::kNtrip2;
    return uplink::MainProtocol::kAuto;
}

void ExtraOutputs::Configure(const std::vector<settings::ExtraOutputSettings>& outputs,
                             const std::string& caFile) {
    // Resetting these slots forces the loop below to rebuild them, because a slot with no uplink
    // never takes the keep-as-is path.
    if (caFile != m_caFile) {
        // Every output with TLS checks its caster against the new file from now on.
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            if (m_configured[slot].bTls) m_uplinks[slot].reset();
        }
        m_caFile = caFile;
    }
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        settings::ExtraOutputSettings wanted;
        if (slot < outputs.size()) {
            wanted = outputs[slot];
        } else {
            // Slots past the end of the list count as disabled, which drops any uplink they held.
            wanted.bEnabled = 0;
        }
        const bool used = wanted.bEnabled && !platform::Trim(wanted.strHost).empty();
        // An uplink is kept only when it exists, is still used and its settings compare equal to
        // those of the last build. Otherwise it is torn down; its settings and shaping are
        // recorded even when the slot stays unused.
        if (m_uplinks[slot] && used && wanted == m_configured[slot]) continue;
        m_uplinks[slot].reset();
        m_configured[slot] = wanted;
        m_shaping[slot].Configure(wanted.shaping);
        if (!used) continue;
        auto output = std::make_unique<uplink::ExtraUplink>(
            m_loop, ServerInfoOf(wanted, m_caFile), ProtocolOf(wanted), m_timeouts, m_clock);
        // The gate reads the input's last valid frame through m_lastFrame, so m_lastFrame must be
        // set before Configure.
        output->SetCorrectionsGate({.waitForRtcm = wanted.bWaitForRtcm != 0,
                                    .idleLogout = std::chrono::seconds(wanted.nIdleLogout),
                                    .lastFrame = m_lastFrame});
        std::vector<uplink::ExtraUplink::Target> backups;
        // Up to two backups; each keeps the primary's login, mount point, TLS and protocol, and
        // only the host and port are replaced.
        for (const std::string& text : {wanted.strBackup1, wanted.strBackup2}) {
            const auto address = platform::ParseHostPort(text);
            if (!address || !address->port) continue;  // none, or not HOST:PORT
            ServerInfo info = ServerInfoOf(wanted, m_caFile);
            info.strServerIP = address->host;
            info.nServerPort = static_cast<int>(*address->port);
            backups.push_back({info, ProtocolOf(wanted)});
        }
        if (!backups.empty()) {
            output->SetBackups(std::move(backups), std::chrono::seconds(wanted.nFailoverAfter),
                               std::chrono::seconds(wanted.nReturnAfter));
        }
        const uplink::ExtraUplink* self = output.get();
        // m_sink is read at each call, so a sink set after Configure still receives the texts,
        // tagged with the uplink that sent them.
        output->SetTextSink([this, self](const std::string& text) {
            if (m_sink) m_sink(*self, text);
        });
        m_uplinks[slot] = std::move(output);
    }
}

void ExtraOutputs::Start() {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        m_shaping[slot].Reset();
        if (m_uplinks[slot]) m_uplinks[slot]->Start();
    }
}

void ExtraOutputs::Stop() {
    for (auto& output : m_uplinks) {
        if (output) output->Stop();
    }
}

void ExtraOutputs::Send(const BYTE* data, std::size_t length) {
    // The clock is read at most once per Send, and only if some slot shapes, so every shaped slot
    // sees the same instant.
    std::optional<std::chrono::steady_clock::time_point> now;  // read only for shaping
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (!m_uplinks[slot]) continue;
        if (!m_shaping[slot].Active()) {
            m_uplinks[slot]->Send(data, length);
            continue;
        }
        if (!now) now = m_clock();
        // Sent even when empty: the input has delivered, which starts a waiting login.
        const auto bytes = m_shaping[slot].Apply(data, length, *now);
        m_uplinks[slot]->Send(bytes.data(), bytes.size());
    }
}

void ExtraOutputs::OnTick() {
    for (auto& output : m_uplinks) {
        if (output) output->OnTick();
    }
}

bool ExtraOutputs::Empty() const {
    for (const auto& output : m_uplinks) {
        if (output) return false;
    }
    return true;
}

const uplink::ExtraUplink* ExtraOutputs::At(std::size_t slot) const {
    return slot < kSlots ? m_uplinks[slot].get() : nullptr;
}

// A connected uplink never counts. An uplink in any other state counts only when its last failure
// was a refusal or an unreachable caster.
bool ExtraOutputs::AnyInTrouble() const {
    using uplink::ExtraUplink;
    for (const auto& output : m_uplinks) {
        if (!output) continue;
        const ExtraUplink::Status status = output->GetStatus();
        if (status.state == ExtraUplink::State::kConnected) continue;
        if (status.lastFailure == ExtraUplink::Failure::kRefused ||
            status.lastFailure == ExtraUplink::Failure::kUnreachable) {
            return true;
        }
    }
    return false;
}

}  // namespace app
