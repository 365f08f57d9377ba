/*
 * Runs the configured local outputs (NTRIP or TCP stream servers, UDP senders and serial outputs)
 * and feeds each the same RTCM bytes. Start stops whatever was running, then builds one Running
 * per enabled entry; it holds the output, its shaping options and shaper, and a history of the
 * shaped bytes sent. Add configures the shaping, sends the output's text lines to m_sink under its
 * name, starts the output and keeps it in the list. Send passes each block on either unchanged or
 * through that output's shaper, and OnTick and ClientCounts walk the same list.
 */
#include "app/LocalOutputs.h"

#include "serving/SerialOutput.h"
#include "serving/StreamServer.h"
#include "serving/UdpOutput.h"

namespace app {

namespace {

// Over the last minute, like the stream's own bit rate in the source table.
long long BitsPerSecond(const rtcm::ByteRateHistory& history) {
    // Sums the last 60 entries of the series and divides by 60. For example, 60 entries of 500
    // bytes give 30000 × 8 / 60 = 4000.
    const auto series = history.Series(serving::Clock::now());
    std::uint64_t bytes = 0;
    for (std::size_t i = series.size() - 60; i < series.size(); ++i) bytes += series[i];
    return static_cast<long long>(bytes * 8 / 60);
}

}  // namespace

std::string LocalOutputName(const settings::LocalOutputSettings& local,
                            const std::string& mainMountpoint) {
    // For example, mount point "RTCM3" listening on ":2101" is named "RTCM3@:2101", a TCP output
    // is named by its listen address, and any other kind reads as "udp@" plus its target.
    if (local.strKind == "ntrip") {
        return (local.strMountpoint.empty() ? mainMountpoint : local.strMountpoint) + "@" +
               local.strListen;
    }
    if (local.strKind == "tcp") return local.strListen;
    return local.strKind + "@" + local.strTarget;
}

void LocalOutputs::Start(const std::vector<settings::LocalOutputSettings>& outputs,
                         const std::string& mainMountpoint, FactsSource facts) {
    // Stopping first means a second Start replaces the running outputs instead of adding to them.
    Stop();
    for (const auto& local : outputs) {
        // Disabled entries get no Running, so they have no entry in ClientCounts either.
        if (!local.bEnabled) continue;
        const bool ntrip = local.strKind == "ntrip";
        // The options are filled even for UDP and serial outputs because their name comes from
        // here.
        serving::ServerOptions options;
        options.kind =
            ntrip ? serving::ServerOptions::Kind::kNtrip : serving::ServerOptions::Kind::kTcp;
        options.listen = local.strListen;
        options.mountpoint = local.strMountpoint.empty() ? mainMountpoint : local.strMountpoint;
        options.name = LocalOutputName(local, mainMountpoint);
        if (local.strKind == "udp") {
            Add(std::make_unique<serving::UdpOutput>(options.name, local.strTarget), local.shaping);
            continue;
        }
        if (local.strKind == "serial") {
            Add(std::make_unique<serving::SerialOutput>(options.name, local.strTarget, local.nBaud),
                local.shaping);
            continue;
        }
        // An unknown kind is reported through m_sink and skipped.
        if (local.strKind != "ntrip" && local.strKind != "tcp") {
            if (m_sink) m_sink(options.name, "this kind of local output is not served yet");
            continue;
        }
        // Checked at Start: a server whose certificate cannot serve stays off with a line.
        options.tls = local.bTls != 0;
        options.certificateFile = local.strCertFile;
        options.keyFile = local.strKeyFile;
        options.user = local.strUser;
        options.password = local.strPassword;
        options.maxClients = static_cast<std::size_t>(local.nMaxClients);
        serving::EntrySettings entry;
        entry.mountpoint = options.mountpoint;
        entry.identifier = local.strIdentifier;
        entry.country = local.strCountry;
        // The source-table entry is marked as needing authentication whenever a user name is set.
        entry.authentication = !local.strUser.empty();
        auto running = std::make_unique<Running>();
        // Moving the unique_ptr into the list does not move the Running object, so self stays
        // valid for as long as the server that holds the lambda.
        const Running* self = running.get();  // owns the server, which goes first
        // The line is built each time the server calls it, reading the shaping options and
        // sentBytes through self, so the bit rate reflects the latest minute.
        auto table = [entry, facts, self] {
            const rtcm::ShapingOptions& shaping = self->shapingOptions;
            if (!shaping.Active()) return serving::StrLine(entry, facts()) + "\r\n";
            // A shaped caster describes what it sends, not what the station sends.
            auto shaped = serving::ShapedFacts(facts(), shaping);
            shaped.bitsPerSecond = BitsPerSecond(self->sentBytes);
            return serving::StrLine(entry, shaped) + "\r\n";
        };
        running->output = std::make_unique<serving::StreamServer>(options, table);
        Add(std::move(running), local.shaping);
    }
}

void LocalOutputs::Add(std::unique_ptr<serving::LocalOutput> output,
                       const rtcm::ShapingOptions& shaping) {
    auto running = std::make_unique<Running>();
    running->output = std::move(output);
    Add(std::move(running), shaping);
}

void LocalOutputs::Add(std::unique_ptr<Running> running, const rtcm::ShapingOptions& shaping) {
    // shapingOptions is kept for the table lambda; shaping is the working shaper that Send uses.
    running->shapingOptions = shaping;
    running->shaping.Configure(shaping);
    serving::LocalOutput& output = *running->output;
    const std::string name = output.Name();
    // The name is copied into the lambda, and this is captured, so the outputs must be stopped
    // before LocalOutputs goes away.
    output.SetTextSink([this, name](const std::string& text) {
        if (m_sink) m_sink(name, text);
    });
    // One that cannot start has said why and stays in the list, so that its row shows it.
    output.Start();
    m_outputs.push_back(std::move(running));
}

void LocalOutputs::Stop() {
    // Each output is stopped before clear destroys it.
    for (auto& running : m_outputs) running->output->Stop();
    m_outputs.clear();
}

void LocalOutputs::Send(const std::uint8_t* data, std::size_t length) {
    if (m_outputs.empty()) return;
    const auto now = serving::Clock::now();
    for (auto& running : m_outputs) {
        // An unshaped output gets the caller's buffer directly; its sentBytes is not filled, and
        // the table only reads it when shaping is active.
        if (!running->shaping.Active()) {
            running->output->Send({data, length}, now);
            continue;
        }
        const auto bytes = running->shaping.Apply(data, length, now);
        // This is recorded before the empty check, so a block the shaper holds back adds zero
        // bytes.
        running->sentBytes.Add(now, bytes.size());
        if (!bytes.empty()) running->output->Send(bytes, now);
    }
}

void LocalOutputs::OnTick() {
    const auto now = serving::Clock::now();
    // All outputs get the same time for this tick.
    for (auto& running : m_outputs) running->output->OnTick(now);
}

// Listed in start order, including outputs that failed to start.
std::vector<std::pair<std::string, std::size_t>> LocalOutputs::ClientCounts() const {
    std::vector<std::pair<std::string, std::size_t>> counts;
    for (const auto& running : m_outputs) {
        counts.emplace_back(running->output->Name(), running->output->ClientCount());
    }
    return counts;
}

}  // namespace app
