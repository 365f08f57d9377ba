/*
 * Reads the process's open descriptor count from /proc and its user plus system CPU time from
 * getrusage.
 */
#include "tests/faults/ProcessProbe.h"

#include <sys/resource.h>

#include <filesystem>
#include <iterator>

namespace faulttest {

std::size_t OpenDescriptors() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    // The iterator's own descriptor is among them.
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds))) - 1;
}

std::chrono::milliseconds CpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Microseconds are truncated: 2 s and 999999 µs give 2999 ms.
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000LL + t.tv_usec / 1000; };
    return std::chrono::milliseconds(ms(usage.ru_utime) + ms(usage.ru_stime));
}

}  // namespace faulttest
