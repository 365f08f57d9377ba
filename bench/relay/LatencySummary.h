#pragma once
// Percentiles of per-frame latencies, nearest rank. Pure; any thread.
#include <cstdint>
#include <vector>

namespace bench {

struct LatencySummary {
    std::size_t frames = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

LatencySummary Summarise(std::vector<std::int64_t> latenciesNs);

}  // namespace bench
