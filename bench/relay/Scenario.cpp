#include "bench/relay/Scenario.h"

#include <algorithm>
#include <filesystem>

namespace bench {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kConnectTimeout{15};
constexpr seconds kWarmUpTimeout{15};
constexpr milliseconds kWarmUpStep{50};
// After the last send, how long the relay may take to hand over what it holds.
constexpr seconds kDrainTimeout{10};

// Opens the path source -> relay -> sink; empty on success, else why not.
std::string OpenPath(const ScenarioSpec& scenario, RelayUnderTest& relay, StreamSource& source,
                     SinkCaster& sink, int relayPort) {
    const RelayKind kind = scenario.relay.kind;
    if (kind == RelayKind::kFloor) {
        if (!source.ConnectTo(sink.Port(), kConnectTimeout)) return "cannot reach the sink";
        if (!source.LogInAsSource(kMountPoint, kConnectTimeout)) return "the sink refused";
    } else {
        if (kind == RelayKind::kWindow) {
            if (auto problem = relay.PressStart(); !problem.empty()) return problem;
        }
        const bool connected = scenario.relay.mode == InputMode::kRelayConnects
                                   ? source.AcceptPeer(kConnectTimeout)
                                   : source.ConnectTo(relayPort, kConnectTimeout);
        if (!connected) return "the relay did not take the input connection";
        if (!sink.WaitForLogin(kConnectTimeout)) return "the relay did not log in to the sink";
    }
    // The relay may still be finishing its login when the first bytes come: warm-up
    // frames go until one has come through, and none of them counts.
    const auto deadline = std::chrono::steady_clock::now() + kWarmUpTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!source.SendWarmUpFrame()) return "the relay closed the input";
        if (sink.WaitForWarmUpFrame(kWarmUpStep)) return {};
    }
    return "no data came through the relay";
}

}  // namespace

bool ScenarioResult::NothingLost() const {
    return Measured() && sent.ok && received.measuredFrames == sent.frames &&
           received.missingFrames == 0 && received.disorderedFrames == 0 &&
           received.damagedBytes == 0 && received.measuredBytes == sent.bytes;
}

double ScenarioResult::OfferedMBps() const {
    const double seconds = static_cast<double>(sent.endNs - sent.startNs) / 1e9;
    return seconds > 0 ? static_cast<double>(sent.bytes) / 1e6 / seconds : 0;
}

double ScenarioResult::DeliveredMBps() const {
    const double seconds = static_cast<double>(received.lastArrivalNs - sent.startNs) / 1e9;
    return seconds > 0 ? static_cast<double>(received.measuredBytes) / 1e6 / seconds : 0;
}

double ScenarioResult::LostFraction() const {
    if (sent.frames == 0) return 0;
    const double arrived =
        static_cast<double>(std::min<std::uint64_t>(received.measuredFrames, sent.frames));
    return 1.0 - arrived / sent.frames;
}

std::optional<double> ScenarioResult::CpuSecondsPerMB() const {
    if (!before || !after || received.measuredBytes == 0) return std::nullopt;
    return (after->cpuSeconds - before->cpuSeconds) /
           (static_cast<double>(received.measuredBytes) / 1e6);
}

std::optional<long> ScenarioResult::PeakRssKb() const {
    if (!after) return std::nullopt;
    return after->peakRssKb;
}

ScenarioResult RunScenario(const Programs& programs, const ScenarioSpec& scenario,
                           const std::string& scratch) {
    ScenarioResult result;
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);

    SinkCaster sink;
    const bool sourceListens = scenario.relay.kind != RelayKind::kFloor &&
                               scenario.relay.mode == InputMode::kRelayConnects;
    StreamSource source = sourceListens ? StreamSource::Listening() : StreamSource();
    const int relayPort = sourceListens ? 0 : FreeLoopbackPort();
    const int inputPort = sourceListens ? source.ListenPort() : relayPort;

    auto relay = RelayUnderTest::Start(programs, scenario.relay, inputPort, sink.Port(), scratch,
                                       result.error);
    if (!relay) return result;
    result.error = OpenPath(scenario, *relay, source, sink, relayPort);
    if (!result.error.empty()) {
        result.error += "\n" + relay->LogTail();
        return result;
    }

    ChildProcess* process = relay->Relay();
    if (process) result.before = process->Sample();
    result.sent = source.Run(scenario.schedule);
    sink.WaitForMeasuredFrames(result.sent.frames, kDrainTimeout);
    if (process) result.after = process->Sample();
    result.received = sink.Snapshot();
    if (!result.sent.ok) result.error = result.sent.error;
    return result;
}

}  // namespace bench
