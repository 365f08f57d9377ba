#pragma once
// The process' own figures that /metrics gives under the usual process_* names, read from
// /proc. The parsing is a pure function so that it is tested on fixed texts.
#include <cstdint>
#include <optional>
#include <string_view>

namespace web {

struct ProcessFigures {
    double cpuSeconds = 0;  // user and system
    std::uint64_t residentBytes = 0;
    std::uint64_t virtualBytes = 0;
    double startTimeSeconds = 0;  // since the Unix epoch
    std::uint64_t openFds = 0;
    std::uint64_t maxFds = 0;

    friend bool operator==(const ProcessFigures&, const ProcessFigures&) = default;
};

// What the kernel's numbers are counted in.
struct ProcessUnits {
    long ticksPerSecond = 100;
    long pageSize = 4096;
    std::uint64_t bootTimeSeconds = 0;  // btime of /proc/stat
};

// The time, memory and start figures from the text of /proc/<pid>/stat; empty when the text
// is not of that form. The descriptor counts are left at zero.
std::optional<ProcessFigures> ParseProcessStat(std::string_view stat, const ProcessUnits& units);

// btime from the text of /proc/stat; empty when it has none.
std::optional<std::uint64_t> ParseBootTime(std::string_view procStat);

// This process' figures now; those that cannot be read are zero. Any thread.
ProcessFigures ReadProcessFigures();

}  // namespace web
