#include "app/ExtraOutputs.h"

#include "platform/Text.h"

namespace app {

ServerInfo ServerInfoOf(const settings::ExtraOutputSettings& output) {
    ServerInfo info;
    info.strServerIP = platform::Trim(output.strHost);
    info.nServerPort = platform::AtoI(output.strPort);
    info.strUser = platform::Trim(output.strUser);
    info.strPassword = platform::Trim(output.strPassword);
    info.strMountpoint = platform::Trim(output.strMountpoint);
    return info;
}

uplink::UploadProtocol ProtocolOf(const settings::ExtraOutputSettings& output) {
    return output.strProtocol == "ntrip2" ? uplink::UploadProtocol::kNtrip2
                                          : uplink::UploadProtocol::kNtrip1;
}

void ExtraOutputs::Configure(const std::vector<settings::ExtraOutputSettings>& outputs) {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        settings::ExtraOutputSettings wanted;
        if (slot < outputs.size()) {
            wanted = outputs[slot];
        } else {
            wanted.bEnabled = 0;
        }
        const bool used = wanted.bEnabled && !platform::Trim(wanted.strHost).empty();
        if (m_uplinks[slot] && used && wanted == m_configured[slot]) continue;
        m_uplinks[slot].reset();
        m_configured[slot] = wanted;
        if (!used) continue;
        auto output = std::make_unique<uplink::ExtraUplink>(
            m_loop, ServerInfoOf(wanted), ProtocolOf(wanted), m_timeouts, m_clock);
        const uplink::ExtraUplink* self = output.get();
        output->SetTextSink([this, self](const std::string& text) {
            if (m_sink) m_sink(*self, text);
        });
        m_uplinks[slot] = std::move(output);
    }
}

void ExtraOutputs::Start() {
    for (auto& output : m_uplinks) {
        if (output) output->Start();
    }
}

void ExtraOutputs::Stop() {
    for (auto& output : m_uplinks) {
        if (output) output->Stop();
    }
}

void ExtraOutputs::Send(const BYTE* data, std::size_t length) {
    for (auto& output : m_uplinks) {
        if (output) output->Send(data, length);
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
