#pragma once
// One measured run: sink, relay and source started afresh, the path opened with warm-up
// frames, the measured phase sent, everything that arrives waited for (bounded), and the
// relay's CPU time and peak memory read before it is stopped; with the relay's web console
// on, a browser-like client polls it through the measured phase. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/relay/ChildProcess.h"
#include "bench/relay/ConsolePoller.h"
#include "bench/relay/RelayUnderTest.h"
#include "bench/relay/SinkCaster.h"
#include "bench/relay/StreamSource.h"

namespace bench {

struct ScenarioSpec {
    RelayConfig relay;
    BurstSchedule schedule;
    int outputs = 1;         // casters the relay feeds, each a sink of its own
    bool stallLast = false;  // the last of them stops reading once the relay has logged in
};

struct ScenarioResult {
    std::string error;  // empty when the run was measured
    SendReport sent;
    SinkRecord received;                // the main output's sink
    std::vector<SinkRecord> others;     // the further outputs' sinks that read, in order
    std::optional<ResourceUse> before;  // the relay, when the measured phase began
    std::optional<ResourceUse> after;   // and when all had arrived
    std::optional<PollRecord> polls;    // stelvaned's console, polled through the measured phase

    bool Measured() const { return error.empty(); }
    // Every measured frame arrived whole, in order, nothing else in between (at the main
    // output's sink; EveryOutputLostNothing: at every sink that reads).
    bool NothingLost() const;
    bool EveryOutputLostNothing() const;
    // MB/s offered by the source, and delivered: measured bytes over first send to last arrival.
    double OfferedMBps() const;
    double DeliveredMBps() const;
    double LostFraction() const;  // of the measured frames sent
    // CPU seconds of the relay per MB delivered in the measured phase.
    std::optional<double> CpuSecondsPerMB() const;
    // The same from the threads' run time in nanoseconds (ResourceUse::runSeconds), for
    // differences smaller than the clock ticks CpuSecondsPerMB counts.
    std::optional<double> RunSecondsPerMB() const;
    std::optional<long> PeakRssKb() const;
};

ScenarioResult RunScenario(const Programs& programs, const ScenarioSpec& scenario,
                           const std::string& scratch);

}  // namespace bench
