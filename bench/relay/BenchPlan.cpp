#include "bench/relay/BenchPlan.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace bench {

namespace {

using std::chrono::milliseconds;

constexpr double kStepSeconds = 2.0;
constexpr double kMaxRateSeconds = 3.0;
constexpr double kSteadySeconds = 10.0;
constexpr double kSteadyMBps = 2.0;
constexpr double kWindowSeconds = 20.0;
constexpr double kFanOutSeconds = 10.0;
// A step passes when the source could keep within this share of the rate it was asked for:
// a relay that reads slower holds the source back through TCP instead of losing data.
constexpr double kKeptRate = 0.95;
// Bursts of the rate steps: the rate spread over 100 bursts a second.
constexpr double kStepHz = 100;

milliseconds Scaled(double seconds, double scale) {
    return milliseconds(static_cast<long long>(seconds * scale * 1000));
}

std::string Ms(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", value);
    return text;
}

class Runner {
  public:
    Runner(const BenchOptions& options, BenchResults& results, std::ostream& progress)
        : m_options(options), m_results(results), m_progress(progress) {}

    ScenarioResult Run(const std::string& label, const ScenarioSpec& scenario) {
        const std::string scratch = m_options.scratchRoot + "/run" + std::to_string(++m_runs);
        m_progress << "  " << label << " — " << RelayName(scenario.relay) << " ... " << std::flush;
        ScenarioResult result = RunScenario(m_options.programs, scenario, scratch);
        // The TLS runs' memory is reported with them: the library's share is not the relay's.
        // The console's runs hold the password check's 64 MiB once, at the first request.
        if (const auto peak = result.PeakRssKb();
            peak && !scenario.relay.tls && !scenario.relay.console) {
            long& kept = m_results.peakRssKb[scenario.relay.kind];
            kept = std::max(kept, *peak);
        }
        if (!result.Measured()) {
            m_progress << "not measured: " << result.error << "\n";
        } else {
            m_progress << (result.NothingLost() ? "ok" : "LOSS") << ", "
                       << result.received.measuredFrames << "/" << result.sent.frames
                       << " frames, delivered " << result.DeliveredMBps() << " MB/s";
            if (const auto peak = result.PeakRssKb()) m_progress << ", peak " << *peak << " kB";
            // Each run's own figure: the report gives the median, the spread shows here.
            if (const auto cpu = result.CpuSecondsPerMB())
                m_progress << ", " << *cpu << " CPU s/MB";
            // The same from the scheduler's nanoseconds: clock ticks are coarse for short runs.
            if (const auto run = result.RunSecondsPerMB())
                m_progress << " (threads' run time " << *run << " s/MB)";
        }
        return result;
    }

  private:
    const BenchOptions& m_options;
    BenchResults& m_results;
    std::ostream& m_progress;
    int m_runs = 0;
};

constexpr double kUnmeasured = 1e300;  // sorts after every figure

// The middle one of the runs by the given figure (the upper middle of an even count).
template <typename Run, typename Figure>
Run TakeMedian(std::vector<Run>& runs, Figure figure) {
    std::sort(runs.begin(), runs.end(),
              [&](const Run& a, const Run& b) { return figure(a) < figure(b); });
    return std::move(runs[runs.size() / 2]);
}

RelayConfig Relay(RelayKind kind, InputMode mode, bool display = false) {
    return RelayConfig{kind, mode, display, true};
}

// stelvaned with its main output over TLS.
RelayConfig OverTls(RelayConfig config) {
    config.tls = true;
    return config;
}

// stelvaned with its web console on and polled.
RelayConfig WithConsole(RelayConfig config) {
    config.console = true;
    return config;
}

// stelvaned with raw and RINEX recording on.
RelayConfig WithRecording(RelayConfig config) {
    config.record = true;
    return config;
}

// stelvaned without its stream decoding: what the decoder costs.
RelayConfig WithoutDecoding(RelayConfig config) {
    config.decode = false;
    return config;
}

}  // namespace

double RateSteps::HighestLosslessMBps() const {
    double highest = 0;
    for (const auto& step : steps) {
        if (step.passed) highest = std::max(highest, step.offeredMBps);
    }
    return highest;
}

std::string RateSteps::FirstFailure() const {
    for (const auto& step : steps) {
        if (step.passed) continue;
        char text[160];
        const ScenarioResult& r = step.result;
        if (!r.Measured()) {
            std::snprintf(text, sizeof text, "%g MB/s: not measured", step.offeredMBps);
        } else {
            std::snprintf(text, sizeof text, "%g MB/s: source held to %.1f MB/s, %.2f%% lost",
                          step.offeredMBps, r.OfferedMBps(), 100 * r.LostFraction());
        }
        return text;
    }
    return {};
}

double FanOutRun::WorstP99Ms() const {
    double worst = 0;
    for (const LatencySummary& summary : perOutput) worst = std::max(worst, summary.p99Ms);
    return worst;
}

std::string ReadLoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

BenchResults RunBench(const BenchOptions& options, std::ostream& progress) {
    BenchResults results;
    results.loadBefore = ReadLoadAverage();
    Runner runner(options, results, progress);
    const double scale = options.scale;
    const auto m1 = InputMode::kRelayListens;
    const auto m2 = InputMode::kRelayConnects;

    // A burst's frames arrive together, so the p99 of fewer than 100 bursts is the slowest
    // burst: one late wake-up anywhere on the machine. The 10 Hz stream keeps 100 bursts
    // whatever the scale (the 1 Hz one would take minutes; its p99 is its slowest burst).
    const Stream streams[] = {
        {"1 Hz x 3000 B", {1.0, 3000, 500, Scaled(20, scale)}},
        {"10 Hz x 5000 B", {10.0, 5000, 500, std::max(Scaled(10, scale), milliseconds(10000))}},
    };
    const auto wanted = [&](const char* section) {
        return options.only.empty() || options.only == section;
    };
    if (wanted("latency")) progress << "latency\n";
    for (const Stream& stream : streams) {
        if (!wanted("latency")) break;
        const RelayConfig relays[] = {
            Relay(RelayKind::kFloor, m2),
            Relay(RelayKind::kStr2Str, m2),
            Relay(RelayKind::kStelvaned, m2),
            WithoutDecoding(Relay(RelayKind::kStelvaned, m2)),
            Relay(RelayKind::kStelvaned, m2, true),
            Relay(RelayKind::kStr2Str, m1),
            Relay(RelayKind::kStelvaned, m1),
        };
        // Repetitions take turns, so that a burst of load elsewhere hits every relay alike;
        // the run with the median p99 stands for each relay.
        std::vector<std::vector<LatencyRun>> runs(std::size(relays));
        for (int rep = 0; rep < options.repeat; ++rep) {
            for (std::size_t i = 0; i < std::size(relays); ++i) {
                LatencyRun run{stream.name,
                               relays[i],
                               runner.Run(stream.name, {relays[i], stream.schedule}),
                               {}};
                run.summary = Summarise(run.result.received.latenciesNs);
                progress << (run.result.Measured() ? ", p50 " + Ms(run.summary.p50Ms) + ", p99 " +
                                                         Ms(run.summary.p99Ms) + "\n"
                                                   : "");
                runs[i].push_back(std::move(run));
            }
        }
        for (auto& candidates : runs) {
            results.latency.push_back(TakeMedian(candidates, [](const LatencyRun& run) {
                return run.result.Measured() ? run.summary.p99Ms : kUnmeasured;
            }));
        }
    }

    if (wanted("steps")) progress << "rate steps (" << kStepSeconds * scale << " s each)\n";
    for (const RelayConfig& relay :
         {Relay(RelayKind::kStr2Str, m2), Relay(RelayKind::kStelvaned, m2),
          Relay(RelayKind::kStelvaned, m2, true)}) {
        if (!wanted("steps")) break;
        RateSteps steps{relay, {}};
        for (double rate = 1; rate <= options.maxStepMBps; rate *= 2) {
            const auto burst = static_cast<std::size_t>(rate * 1e6 / kStepHz);
            const ScenarioSpec scenario{relay, {kStepHz, burst, 1000, Scaled(kStepSeconds, scale)}};
            RateStep step{rate,
                          runner.Run(std::to_string(static_cast<int>(rate)) + " MB/s", scenario),
                          false};
            step.passed =
                step.result.NothingLost() && step.result.OfferedMBps() >= kKeptRate * rate;
            progress << (step.result.Measured() ? step.passed ? "\n" : " (failed)\n" : "");
            steps.steps.push_back(std::move(step));
            if (!steps.steps.back().passed) break;
        }
        results.rateSteps.push_back(std::move(steps));
    }

    if (wanted("unpaced")) {
        progress << "highest rate the source can produce (" << kMaxRateSeconds * scale << " s)\n";
    }
    for (const RelayConfig& relay :
         {Relay(RelayKind::kFloor, m2), Relay(RelayKind::kStr2Str, m2),
          Relay(RelayKind::kStelvaned, m2), Relay(RelayKind::kStelvaned, m2, true)}) {
        if (!wanted("unpaced")) break;
        const ScenarioSpec scenario{relay, {0, 64 * 1024, 1000, Scaled(kMaxRateSeconds, scale)}};
        results.maxRate.emplace_back(relay, runner.Run("unpaced", scenario));
        progress << "\n";
    }

    if (wanted("steady")) {
        progress << "steady " << kSteadyMBps << " MB/s (" << kSteadySeconds * scale << " s)\n";
    }
    const RelayConfig steadyRelays[] = {
        Relay(RelayKind::kStr2Str, m2), Relay(RelayKind::kStelvaned, m2),
        WithoutDecoding(Relay(RelayKind::kStelvaned, m2)), Relay(RelayKind::kStelvaned, m2, true)};
    std::vector<std::vector<std::pair<RelayConfig, ScenarioResult>>> steadyRuns(
        std::size(steadyRelays));
    for (int rep = 0; rep < options.repeat && wanted("steady"); ++rep) {
        for (std::size_t i = 0; i < std::size(steadyRelays); ++i) {
            const auto burst = static_cast<std::size_t>(kSteadyMBps * 1e6 / kStepHz);
            const ScenarioSpec scenario{steadyRelays[i],
                                        {kStepHz, burst, 1000, Scaled(kSteadySeconds, scale)}};
            steadyRuns[i].emplace_back(steadyRelays[i], runner.Run("2 MB/s", scenario));
            progress << "\n";
        }
    }
    for (auto& candidates : steadyRuns) {
        if (candidates.empty()) continue;
        // A loss is never hidden by the median: when a repetition lost data, the median is
        // taken among those that did.
        std::vector<std::pair<RelayConfig, ScenarioResult>> lossy;
        for (auto& run : candidates) {
            if (!run.second.NothingLost()) lossy.push_back(std::move(run));
        }
        if (!lossy.empty()) candidates = std::move(lossy);
        results.steady.push_back(TakeMedian(candidates, [](const auto& run) {
            return run.second.CpuSecondsPerMB().value_or(kUnmeasured);
        }));
    }

    if (wanted("fanout"))
        progress << "fan-out, 10 Hz x 5000 B (" << kFanOutSeconds * scale << " s)\n";
    struct FanOutCase {
        int outputs;
        bool stalled;
    };
    // 3 outputs too: the str2str of Debian crashes when given a fourth ntrips output, and its
    // run with 3 is then the nearest yardstick.
    const FanOutCase fanOutCases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {4, true}};
    const RelayKind fanOutKinds[] = {RelayKind::kStr2Str, RelayKind::kStelvaned};
    // As for latency: repetitions take turns, and the run with the median worst p99 stands.
    std::vector<std::vector<FanOutRun>> fanOutRuns(std::size(fanOutCases) * std::size(fanOutKinds));
    for (int rep = 0; rep < options.repeat && wanted("fanout"); ++rep) {
        std::size_t slot = 0;
        for (const FanOutCase c : fanOutCases) {
            for (const RelayKind kind : fanOutKinds) {
                const ScenarioSpec scenario{Relay(kind, m2),
                                            {10.0, 5000, 500, Scaled(kFanOutSeconds, scale)},
                                            c.outputs,
                                            c.stalled};
                const std::string label = std::to_string(c.outputs) + " outputs" +
                                          (c.stalled ? ", the last stalled" : "");
                FanOutRun run{
                    scenario.relay, c.outputs, c.stalled, runner.Run(label, scenario), {}};
                if (run.result.Measured()) {
                    run.perOutput.push_back(Summarise(run.result.received.latenciesNs));
                    for (const SinkRecord& other : run.result.others) {
                        run.perOutput.push_back(Summarise(other.latenciesNs));
                    }
                    progress << ", worst p99 " << Ms(run.WorstP99Ms())
                             << (run.result.EveryOutputLostNothing() ? ""
                                                                     : ", an output LOST data");
                }
                progress << "\n";
                fanOutRuns[slot++].push_back(std::move(run));
            }
        }
    }
    for (auto& candidates : fanOutRuns) {
        if (candidates.empty()) continue;
        results.fanOut.push_back(TakeMedian(candidates, [](const FanOutRun& run) {
            return run.result.Measured() ? run.WorstP99Ms() : kUnmeasured;
        }));
    }

    if (wanted("tls")) {
        progress << "TLS, steady " << kSteadyMBps << " MB/s (" << kSteadySeconds * scale << " s)\n";
    }
    // The floor shows what the machine's own scheduling adds to every tail.
    const RelayConfig tlsRelays[] = {Relay(RelayKind::kFloor, m2), Relay(RelayKind::kStr2Str, m2),
                                     Relay(RelayKind::kStelvaned, m2),
                                     OverTls(Relay(RelayKind::kStelvaned, m2))};
    // As for latency: repetitions take turns, so that load elsewhere hits every relay alike.
    std::vector<std::vector<LatencyRun>> tlsRuns(std::size(tlsRelays));
    for (int rep = 0; rep < options.repeat && wanted("tls"); ++rep) {
        for (std::size_t i = 0; i < std::size(tlsRelays); ++i) {
            const auto burst = static_cast<std::size_t>(kSteadyMBps * 1e6 / kStepHz);
            const ScenarioSpec scenario{tlsRelays[i],
                                        {kStepHz, burst, 1000, Scaled(kSteadySeconds, scale)}};
            LatencyRun run{"2 MB/s", tlsRelays[i], runner.Run("2 MB/s", scenario), {}};
            run.summary = Summarise(run.result.received.latenciesNs);
            progress << (run.result.Measured() ? ", p99 " + Ms(run.summary.p99Ms) + "\n" : "\n");
            tlsRuns[i].push_back(std::move(run));
        }
    }
    for (auto& runs : tlsRuns) {
        if (!runs.empty()) results.tls.push_back(std::move(runs));
    }

    if (wanted("console")) {
        progress << "web console, steady " << kSteadyMBps << " MB/s (" << kSteadySeconds * scale
                 << " s)\n";
    }
    // The yardstick is the same relay with its console off, measured in turns with it.
    const RelayConfig consoleRelays[] = {Relay(RelayKind::kStelvaned, m2),
                                         WithConsole(Relay(RelayKind::kStelvaned, m2))};
    std::vector<std::vector<LatencyRun>> consoleRuns(std::size(consoleRelays));
    for (int rep = 0; rep < options.repeat && wanted("console"); ++rep) {
        for (std::size_t i = 0; i < std::size(consoleRelays); ++i) {
            const auto burst = static_cast<std::size_t>(kSteadyMBps * 1e6 / kStepHz);
            const ScenarioSpec scenario{consoleRelays[i],
                                        {kStepHz, burst, 1000, Scaled(kSteadySeconds, scale)}};
            LatencyRun run{"2 MB/s", consoleRelays[i], runner.Run("2 MB/s", scenario), {}};
            run.summary = Summarise(run.result.received.latenciesNs);
            if (run.result.Measured()) progress << ", p99 " << Ms(run.summary.p99Ms);
            if (const auto& polls = run.result.polls) {
                progress << ", polls answered " << polls->answered << ", refused "
                         << polls->refused;
            }
            progress << "\n";
            consoleRuns[i].push_back(std::move(run));
        }
    }
    for (auto& runs : consoleRuns) {
        if (!runs.empty()) results.console.push_back(std::move(runs));
    }

    if (wanted("recording")) {
        progress << "recording, steady " << kSteadyMBps << " MB/s (" << kSteadySeconds * scale
                 << " s)\n";
    }
    // The yardstick is the same relay without recording, measured in turns with it.
    const RelayConfig recordingRelays[] = {Relay(RelayKind::kStelvaned, m2),
                                           WithRecording(Relay(RelayKind::kStelvaned, m2))};
    std::vector<std::vector<LatencyRun>> recordingRuns(std::size(recordingRelays));
    for (int rep = 0; rep < options.repeat && wanted("recording"); ++rep) {
        for (std::size_t i = 0; i < std::size(recordingRelays); ++i) {
            const auto burst = static_cast<std::size_t>(kSteadyMBps * 1e6 / kStepHz);
            const ScenarioSpec scenario{recordingRelays[i],
                                        {kStepHz, burst, 1000, Scaled(kSteadySeconds, scale)}};
            LatencyRun run{"2 MB/s", recordingRelays[i], runner.Run("2 MB/s", scenario), {}};
            run.summary = Summarise(run.result.received.latenciesNs);
            progress << (run.result.Measured() ? ", p99 " + Ms(run.summary.p99Ms) + "\n" : "\n");
            recordingRuns[i].push_back(std::move(run));
        }
    }
    for (auto& runs : recordingRuns) {
        if (!runs.empty()) results.recording.push_back(std::move(runs));
    }

    if (options.measureWindow && wanted("window")) {
        progress << "window process\n";
        const ScenarioSpec scenario{RelayConfig{RelayKind::kWindow, m2, true, true},
                                    {1.0, 3000, 500, Scaled(kWindowSeconds, scale)}};
        ScenarioResult result = runner.Run("1 Hz x 3000 B", scenario);
        progress << "\n";
        if (result.Measured()) {
            results.window = std::move(result);
        } else {
            results.windowProblem = result.error;
        }
    } else {
        results.windowProblem = "not asked for";
    }
    results.loadAfter = ReadLoadAverage();
    return results;
}

}  // namespace bench
