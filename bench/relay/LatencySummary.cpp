/*
 * Summarises latencies as nearest-rank percentiles in milliseconds.
 */
#include "bench/relay/LatencySummary.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

double RankMs(const std::vector<std::int64_t>& sorted, double fraction) {
    // With 10 values, p50 gives rank 5 (the fifth smallest) and p99 gives ceil(9.9) = 10, the
    // largest.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * sorted.size()));
    return static_cast<double>(sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1]) / 1e6;
}

}  // namespace

LatencySummary Summarise(std::vector<std::int64_t> latenciesNs) {
    LatencySummary summary;
    summary.frames = latenciesNs.size();
    // Returning here keeps RankMs from clamping against an upper bound of 0.
    if (latenciesNs.empty()) return summary;
    std::sort(latenciesNs.begin(), latenciesNs.end());
    summary.p50Ms = RankMs(latenciesNs, 0.50);
    summary.p99Ms = RankMs(latenciesNs, 0.99);
    summary.maxMs = static_cast<double>(latenciesNs.back()) / 1e6;
    return summary;
}

}  // namespace bench
