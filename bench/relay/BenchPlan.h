#pragma once
// The whole benchmark: which scenarios run, in which order, and what is kept of them for the
// report. Every relay is measured in the same run as str2str, its yardstick. Main thread;
// progress goes to `progress` as each scenario ends.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/relay/LatencySummary.h"
#include "bench/relay/Scenario.h"

namespace bench {

struct BenchOptions {
    Programs programs;
    double scale = 1.0;        // multiplies every measured duration
    int repeat = 1;            // latency and steady runs per relay, in turns; the median stands
    double maxStepMBps = 256;  // the rate steps stop here
    bool measureWindow = true;
    std::string only;         // one section (latency, steps, unpaced, steady, fanout, tls, console,
                              // recording,
                              // window)
    std::string scratchRoot;  // a private folder; every scenario uses a fresh subfolder
};

struct Stream {
    std::string name;
    BurstSchedule schedule;
};

struct LatencyRun {
    std::string stream;
    RelayConfig relay;
    ScenarioResult result;
    LatencySummary summary;
};

struct RateStep {
    double offeredMBps = 0;
    ScenarioResult result;
    bool passed = false;  // nothing lost, and the source kept to its rate
};

struct RateSteps {
    RelayConfig relay;
    std::vector<RateStep> steps;  // up to and including the first that failed
    double HighestLosslessMBps() const;
    std::string FirstFailure() const;  // empty when every step passed
};

// One input to several casters at 10 Hz x 5000 B: the latency at each output that reads.
struct FanOutRun {
    RelayConfig relay;
    int outputs = 1;
    bool stalled = false;  // the last output's caster stopped reading
    ScenarioResult result;
    std::vector<LatencySummary> perOutput;  // the main output's first
    double WorstP99Ms() const;
};

struct BenchResults {
    std::vector<LatencyRun> latency;
    std::vector<RateSteps> rateSteps;
    std::vector<std::pair<RelayConfig, ScenarioResult>> maxRate;  // the source unpaced
    std::vector<std::pair<RelayConfig, ScenarioResult>> steady;   // 2 MB/s
    std::vector<FanOutRun> fanOut;
    // 2 MB/s with the main output over TLS, beside stelvaned plain and str2str in the same run:
    // every repetition, one list per relay (the report takes the medians of each figure).
    std::vector<std::vector<LatencyRun>> tls;
    // 2 MB/s through stelvaned with its web console off, and on with a client polling
    // /api/status once a second: every repetition, one list for each (off first).
    std::vector<std::vector<LatencyRun>> console;
    // 2 MB/s through stelvaned with recording off, and with raw and RINEX recording on: every
    // repetition, one list for each (off first).
    std::vector<std::vector<LatencyRun>> recording;
    std::optional<ScenarioResult> window;
    std::string windowProblem;            // why the window was not measured
    std::map<RelayKind, long> peakRssKb;  // the highest VmHWM over all runs of each program
    std::string loadBefore, loadAfter;    // /proc/loadavg
};

BenchResults RunBench(const BenchOptions& options, std::ostream& progress);

std::string ReadLoadAverage();

}  // namespace bench
