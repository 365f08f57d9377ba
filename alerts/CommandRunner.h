#pragma once
// Runs an alert's command: the program found on PATH as a shell would, never through a
// shell, with its own process group, standard input from /dev/null, the station's output
// and error streams, no other descriptor of ours, and variables added to our environment.
// Waits at most the limit, or until cancel is set, then kills the whole group. Blocks the
// calling thread: the alert thread only.
#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace alerts {

struct CommandResult {
    bool started = false;
    bool killed = false;  // it ran past the limit
    int exitCode = -1;    // when it exited by itself; -1 when a signal ended it
    std::string error;    // why it did not start

    // What the service's log line says of it ("exit 0", "killed after 30 s", ...).
    std::string Describe(std::chrono::milliseconds limit) const;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

CommandResult RunCommand(const std::vector<std::string>& words, const Environment& added,
                         std::chrono::milliseconds limit,
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace alerts
