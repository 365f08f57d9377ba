#include "bench/relay/Scenario.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

namespace bench {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kConnectTimeout{15};
constexpr seconds kWarmUpTimeout{15};
constexpr milliseconds kWarmUpStep{50};
// After the last send, how long the relay may take to hand over what it holds.
constexpr seconds kDrainTimeout{10};

bool Lossless(const SendReport& sent, const SinkRecord& received) {
    return sent.ok && received.measuredFrames == sent.frames && received.missingFrames == 0 &&
           received.disorderedFrames == 0 && received.damagedBytes == 0 &&
           received.measuredBytes == sent.bytes;
}

// Until every sink that reads has a warm-up frame (and a stalled one has the login, which a
// relay may make only once data has come), warm-up frames go; none of them counts.
std::string WarmUp(StreamSource& source, const std::vector<std::unique_ptr<SinkCaster>>& sinks,
                   bool stallLast) {
    const auto deadline = std::chrono::steady_clock::now() + kWarmUpTimeout;
    std::size_t ready = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!source.SendWarmUpFrame()) return "the relay closed the input";
        while (ready < sinks.size()) {
            const bool stalled = stallLast && ready + 1 == sinks.size();
            SinkCaster& sink = *sinks[ready];
            if (!(stalled ? sink.WaitForLogin(kWarmUpStep)
                          : sink.WaitForWarmUpFrame(kWarmUpStep))) {
                break;
            }
            ++ready;
        }
        if (ready == sinks.size()) return {};
    }
    return "no data came through the relay";
}

// Opens the path source -> relay -> sinks; empty on success, else why not.
std::string OpenPath(const ScenarioSpec& scenario, RelayUnderTest& relay, StreamSource& source,
                     const std::vector<std::unique_ptr<SinkCaster>>& sinks, int relayPort) {
    SinkCaster& sink = *sinks.front();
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
    // The relay may still be finishing its logins when the first bytes come.
    return WarmUp(source, sinks, scenario.stallLast);
}

// One line per measured frame, in arrival order: when it was sent (wall clock, to match a
// trace of the relay) and its latency, so that a tail can be traced to the moment it came
// from (kept with --keep).
// What to add to a MonotonicNs time to get the wall clock's.
std::int64_t WallOffsetNs() {
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    return static_cast<std::int64_t>(wall.tv_sec) * 1000000000 + wall.tv_nsec - MonotonicNs();
}

void WriteFrameLatencies(const std::string& path, const SinkRecord& record) {
    const std::int64_t wallOffsetNs = WallOffsetNs();
    std::ofstream file(path);
    file << "frame,sent_wall_s,latency_us\n";
    char line[96];
    for (std::size_t i = 0; i < record.latenciesNs.size(); ++i) {
        const std::int64_t sent = record.sentNs[i] + wallOffsetNs;
        std::snprintf(line, sizeof line, "%zu,%lld.%06lld,%lld\n", i,
                      static_cast<long long>(sent / 1000000000),
                      static_cast<long long>(sent % 1000000000 / 1000),
                      static_cast<long long>(record.latenciesNs[i] / 1000));
        file << line;
    }
}

// One line per answered poll of the console: when it was sent (wall clock, as in frames.csv)
// and how long its answer took, so that slow frames can be set beside the polls.
void WritePollTimes(const std::string& path, const PollRecord& polls) {
    std::ofstream file(path);
    file << "poll,sent_wall_s,latency_us\n";
    char line[96];
    for (std::size_t i = 0; i < polls.startsNs.size(); ++i) {
        const std::int64_t sent = polls.startsNs[i] + WallOffsetNs();
        std::snprintf(line, sizeof line, "%zu,%lld.%06lld,%lld\n", i,
                      static_cast<long long>(sent / 1000000000),
                      static_cast<long long>(sent % 1000000000 / 1000),
                      static_cast<long long>(polls.latenciesNs[i] / 1000));
        file << line;
    }
}

}  // namespace

bool ScenarioResult::NothingLost() const {
    return Measured() && Lossless(sent, received);
}

bool ScenarioResult::EveryOutputLostNothing() const {
    return NothingLost() && std::all_of(others.begin(), others.end(),
                                        [&](const SinkRecord& r) { return Lossless(sent, r); });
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

std::optional<double> ScenarioResult::RunSecondsPerMB() const {
    if (!before || !after || received.measuredBytes == 0) return std::nullopt;
    return (after->runSeconds - before->runSeconds) /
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

    std::vector<std::unique_ptr<SinkCaster>> sinks;
    std::vector<int> sinkPorts;
    for (int i = 0; i < std::max(1, scenario.outputs); ++i) {
        const bool stalled = scenario.stallLast && i > 0 && i + 1 == scenario.outputs;
        sinks.push_back(std::make_unique<SinkCaster>(stalled));
        sinkPorts.push_back(sinks.back()->Port());
    }
    SinkCaster& sink = *sinks.front();
    const bool sourceListens = scenario.relay.kind != RelayKind::kFloor &&
                               scenario.relay.mode == InputMode::kRelayConnects;
    StreamSource source = sourceListens ? StreamSource::Listening() : StreamSource();
    const int relayPort = sourceListens ? 0 : FreeLoopbackPort();
    const int inputPort = sourceListens ? source.ListenPort() : relayPort;

    auto relay = RelayUnderTest::Start(programs, scenario.relay, inputPort, sinkPorts, scratch,
                                       result.error);
    if (!relay) return result;
    result.error = OpenPath(scenario, *relay, source, sinks, relayPort);
    if (!result.error.empty()) {
        result.error += "\n" + relay->LogTail();
        return result;
    }

    // A page that is open polls while the stream flows; its log-in comes first.
    std::optional<ConsolePoller> poller;
    if (relay->ConsolePort() != 0) {
        poller.emplace(relay->ConsolePort(), kConsoleUser, kConsolePassword);
        if (!poller->LogIn(kConnectTimeout)) {
            result.error = "the web console did not answer: ";
            result.error.append(poller->Stop().lastProblem).append("\n").append(relay->LogTail());
            return result;
        }
        poller->Start();
    }
    ChildProcess* process = relay->Relay();
    if (process) result.before = process->Sample();
    result.sent = source.Run(scenario.schedule);
    const std::size_t reading = sinks.size() - (scenario.stallLast && sinks.size() > 1 ? 1 : 0);
    for (std::size_t i = 0; i < reading; ++i) {
        sinks[i]->WaitForMeasuredFrames(result.sent.frames, kDrainTimeout);
    }
    if (process) result.after = process->Sample();
    if (poller) result.polls = poller->Stop();
    result.received = sink.Snapshot();
    WriteFrameLatencies(scratch + "/frames.csv", result.received);
    if (result.polls) WritePollTimes(scratch + "/polls.csv", *result.polls);
    for (std::size_t i = 1; i < reading; ++i) result.others.push_back(sinks[i]->Snapshot());
    if (!result.sent.ok) result.error = result.sent.error;
    return result;
}

}  // namespace bench
