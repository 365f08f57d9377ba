/*
 * Reads the process' CPU time, memory, start time and open descriptors from Linux's /proc, and its
 * descriptor limit. ParseProcessStat and ParseBootTime parse texts handed to them;
 * ReadProcessFigures reads /proc/self/stat, /proc/stat and /proc/self/fd, with clock ticks and
 * page size from sysconf. A text that cannot be parsed leaves default figures instead of failing.
 */
#include "web/ProcessFigures.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace web {

namespace {

// The whole text must be decimal digits: an empty text, a sign or a trailing byte gives no value.
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string FileText(const char* path) {
    std::ifstream file(path);
    // A file that cannot be opened gives an empty text, which the parsers then refuse.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::uint64_t OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    std::uint64_t count = 0;
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and ".."; each other entry is one open descriptor.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count > 0 ? count - 1 : 0;  // the directory's own descriptor is not the process'
}

}  // namespace

std::optional<ProcessFigures> ParseProcessStat(std::string_view stat, const ProcessUnits& units) {
    // The command name in parentheses may hold spaces and parentheses: the fields start
    // after the last ')'. Field 3 (the state) is then the first one.
    const std::size_t close = stat.rfind(')');
    // sysconf gives -1 on failure; that and 0 are refused before any division by the tick rate.
    if (close == std::string_view::npos || units.ticksPerSecond <= 0) return std::nullopt;
    std::vector<std::string_view> fields;
    std::size_t at = close + 1;
    while (at < stat.size()) {
        while (at < stat.size() && (stat[at] == ' ' || stat[at] == '\n')) ++at;
        const std::size_t end = stat.find_first_of(" \n", at);
        const std::size_t stop = end == std::string_view::npos ? stat.size() : end;
        if (stop > at) fields.push_back(stat.substr(at, stop - at));
        at = stop;
    }
    // utime 14, stime 15, starttime 22, vsize 23, rss 24 (in the numbering of proc(5)).
    const auto field = [&](std::size_t number) -> std::optional<std::uint64_t> {
        // Field 3 is at index 0, so field 14 is fields[11]; a number past the last field gives no
        // value.
        return number - 3 < fields.size() ? Number(fields[number - 3]) : std::nullopt;
    };
    const auto utime = field(14), stime = field(15), start = field(22), vsize = field(23);
    const auto rss = field(24);
    if (!utime || !stime || !start || !vsize || !rss) return std::nullopt;
    const double ticks = static_cast<double>(units.ticksPerSecond);
    ProcessFigures figures;
    // utime 250 and stime 50 at 100 ticks per second give 3.0 s; rss counts pages and is
    // multiplied by the page size, while vsize is already in bytes.
    figures.cpuSeconds = static_cast<double>(*utime + *stime) / ticks;
    figures.residentBytes = *rss * static_cast<std::uint64_t>(units.pageSize);
    figures.virtualBytes = *vsize;
    // starttime counts ticks since boot, and btime makes it seconds since the epoch; when
    // /proc/stat has no btime, ReadProcessFigures passes 0 and this is seconds since boot.
    figures.startTimeSeconds = static_cast<double>(units.bootTimeSeconds) + *start / ticks;
    return figures;
}

std::optional<std::uint64_t> ParseBootTime(std::string_view procStat) {
    constexpr std::string_view kKey = "btime ";
    std::size_t at = 0;
    while (at < procStat.size()) {
        const std::size_t end = procStat.find('\n', at);
        const std::string_view line =
            procStat.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (line.starts_with(kKey)) return Number(line.substr(kKey.size()));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

ProcessFigures ReadProcessFigures() {
    ProcessUnits units;
    units.ticksPerSecond = sysconf(_SC_CLK_TCK);
    units.pageSize = sysconf(_SC_PAGESIZE);
    units.bootTimeSeconds = ParseBootTime(FileText("/proc/stat")).value_or(0);
    ProcessFigures figures =
        ParseProcessStat(FileText("/proc/self/stat"), units).value_or(ProcessFigures{});
    figures.openFds = OpenDescriptors();
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        figures.maxFds = limit.rlim_cur;
    }
    return figures;
}

}  // namespace web
