#pragma once
// A program the benchmark starts: its standard output and error go to a log file, its CPU
// time and peak memory are read from /proc while it runs, and it is ended by its own pid only:
// a signal, a bounded wait, then SIGKILL. Owned by one thread; the destructor ends it.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace bench {

struct ResourceUse {
    double cpuSeconds = 0;  // user plus system time so far
    long peakRssKb = 0;     // VmHWM
    double runSeconds = 0;  // time on a CPU of the threads alive now, to the nanosecond
};

class ChildProcess {
  public:
    // Starts argv[0] (searched in PATH when it has no slash) with `environment` added to
    // ours. Null, with error set, when it cannot be started.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& environment,
                                               const std::string& logPath, std::string& error);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    const std::string& LogPath() const { return m_logPath; }

    // Empty once the process has ended (or /proc cannot be read).
    std::optional<ResourceUse> Sample() const;

    // Waits for the process to end by itself, at most `timeout`; its exit status (or 128 +
    // signal) when it did.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

    // Sends `signo`, waits up to `grace`, then kills. The exit status as Wait gives it.
    int Stop(int signo, std::chrono::milliseconds grace);

  private:
    ChildProcess(pid_t pid, platform::UniqueFd pidFd, std::string logPath);

    pid_t m_pid;
    platform::UniqueFd m_pidFd;
    std::string m_logPath;
    std::optional<int> m_status;
};

// The last lines of a log, to show why a program did not do its part.
std::string LogTail(const std::string& path, std::size_t lines = 8);

}  // namespace bench
