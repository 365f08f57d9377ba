#include "app/LocalOutputs.h"

#include "serving/SerialOutput.h"
#include "serving/StreamServer.h"
#include "serving/UdpOutput.h"

namespace app {

void LocalOutputs::Start(const std::vector<settings::LocalOutputSettings>& outputs,
                         const std::string& mainMountpoint, FactsSource facts) {
    Stop();
    for (const auto& local : outputs) {
        if (!local.bEnabled) continue;
        const bool ntrip = local.strKind == "ntrip";
        serving::ServerOptions options;
        options.kind =
            ntrip ? serving::ServerOptions::Kind::kNtrip : serving::ServerOptions::Kind::kTcp;
        options.listen = local.strListen;
        options.mountpoint = local.strMountpoint.empty() ? mainMountpoint : local.strMountpoint;
        options.name = ntrip ? options.mountpoint + "@" + local.strListen : local.strListen;
        if (local.strKind == "udp") {
            Add(std::make_unique<serving::UdpOutput>("udp@" + local.strTarget, local.strTarget));
            continue;
        }
        if (local.strKind == "serial") {
            Add(std::make_unique<serving::SerialOutput>("serial@" + local.strTarget,
                                                        local.strTarget, local.nBaud));
            continue;
        }
        if (local.strKind != "ntrip" && local.strKind != "tcp") {
            if (m_sink) {
                m_sink(local.strKind + "@" + local.strTarget,
                       "this kind of local output is not served yet");
            }
            continue;
        }
        if (local.bTls) {
            // Never served in the clear when the file asks for TLS.
            if (m_sink) m_sink(options.name, "TLS for local outputs is not served yet; off");
            continue;
        }
        options.user = local.strUser;
        options.password = local.strPassword;
        options.maxClients = static_cast<std::size_t>(local.nMaxClients);
        serving::EntrySettings entry;
        entry.mountpoint = options.mountpoint;
        entry.identifier = local.strIdentifier;
        entry.country = local.strCountry;
        entry.authentication = !local.strUser.empty();
        auto table = [entry, facts] { return serving::StrLine(entry, facts()) + "\r\n"; };
        Add(std::make_unique<serving::StreamServer>(options, table));
    }
}

void LocalOutputs::Add(std::unique_ptr<serving::LocalOutput> output) {
    const std::string name = output->Name();
    output->SetTextSink([this, name](const std::string& text) {
        if (m_sink) m_sink(name, text);
    });
    // One that cannot start has said why and stays in the list, so that its row shows it.
    output->Start();
    m_outputs.push_back(std::move(output));
}

void LocalOutputs::Stop() {
    for (auto& output : m_outputs) output->Stop();
    m_outputs.clear();
}

void LocalOutputs::Send(const std::uint8_t* data, std::size_t length) {
    if (m_outputs.empty()) return;
    const auto now = serving::Clock::now();
    for (auto& output : m_outputs) output->Send({data, length}, now);
}

void LocalOutputs::OnTick() {
    const auto now = serving::Clock::now();
    for (auto& output : m_outputs) output->OnTick(now);
}

std::vector<std::pair<std::string, std::size_t>> LocalOutputs::ClientCounts() const {
    std::vector<std::pair<std::string, std::size_t>> counts;
    for (const auto& output : m_outputs) counts.emplace_back(output->Name(), output->ClientCount());
    return counts;
}

}  // namespace app
