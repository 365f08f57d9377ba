/*
 * Spawns a command with posix_spawnp in a new process group led by the child, with our environment
 * plus the added variables. WaitUntil then waits for the child to exit, for the limit to pass or
 * for cancel. When the wait gives up, SIGKILL goes to the whole group and the child is reaped.
 * CommandResult records whether the command started, whether it was killed, and its exit code.
 */
#include "alerts/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace alerts {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the child at most until deadline or cancel; true when it has been reaped into
// status.
bool WaitUntil(pid_t pid, Clock::time_point deadline, const std::atomic<bool>* cancel,
               int& status) {
    // A pidfd becomes readable when the child ends, so poll can wake on exit. When pidfd_open
    // fails, the loop falls back to short sleeps.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        // Rounded up, so with 0.4 ms left the loop waits 1 ms instead of giving up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || (cancel && *cancel)) {
            if (pidfd >= 0) ::close(pidfd);
            return false;
        }
        if (pidfd >= 0) {
            pollfd watch{pidfd, POLLIN, 0};
            // Short slices: a cancel is seen soon.
            ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        } else {
            // A kernel without pidfd: look again soon.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return true;
}

}  // namespace

std::string CommandResult::Describe(std::chrono::milliseconds limit) const {
    if (!started) return "could not start: " + error;
    if (killed) {
        // Whole seconds, truncated: a 1500 ms limit reads "killed after 1 s".
        return "killed after " + std::to_string(limit.count() / 1000) + " s";
    }
    if (exitCode >= 0) return "exit " + std::to_string(exitCode);
    return "ended by a signal";
}

CommandResult RunCommand(const std::vector<std::string>& words, const Environment& added,
                         std::chrono::milliseconds limit, const std::atomic<bool>* cancel) {
    CommandResult result;
    if (words.empty()) {
        result.error = "no program";
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    // An inherited variable is left out when its name matches an added one exactly up to '='.
    // STELVANE_EVENT=x is replaced, while STELVANE_EVENTS=x is kept. The added variables then go
    // last.
    for (char** at = environ; at && *at; ++at) {
        bool replaced = false;
        for (const auto& [name, value] : added) {
            replaced = replaced || (std::strncmp(*at, name.c_str(), name.size()) == 0 &&
                                    (*at)[name.size()] == '=');
        }
        if (!replaced) variables.emplace_back(*at);
    }
    for (const auto& [name, value] : added) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    // variables is not changed after this, so these pointers into its strings stay valid through
    // the spawn.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Descriptors 3 and up are closed in the child; 1 and 2 stay the station's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Process group 0 makes the child the leader of a new group whose id is its pid, which is what
    // kill(-pid) reaches below.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);  // the station's own mask is not theirs
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        result.error = std::strerror(error);
        return result;
    }
    result.started = true;
    int status = 0;
    if (!WaitUntil(pid, Clock::now() + limit, cancel, status)) {
        result.killed = true;
        ::kill(-pid, SIGKILL);  // the command and whatever it started
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return result;
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace alerts
