#include "tests/ntrip/Str2StrCaster.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/channels_net/LoopbackPeer.h"

extern char** environ;

namespace ntriptest {

namespace {

using namespace std::chrono_literals;
constexpr auto kStartBound = 10s;

}  // namespace

bool Str2StrCaster::Installed() {
    return ::access("/usr/bin/str2str", X_OK) == 0;
}

Str2StrCaster::Str2StrCaster(const std::string& user, const std::string& password,
                             const std::string& mount, const std::string& streamFields)
    : m_inputPort(nettest::UnusedPort()), m_casterPort(nettest::UnusedPort()) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    platform::UniqueFd readEnd(pipeFds[0]);
    platform::UniqueFd writeEnd(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);

    const std::string input = "tcpsvr://:" + std::to_string(m_inputPort);
    const std::string output = "ntripc://" + user + ":" + password +
                               "@:" + std::to_string(m_casterPort) + "/" + mount + ":" +
                               streamFields;
    std::vector<std::string> args = {"str2str", "-in", input, "-out", output};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int failed =
        ::posix_spawn(&m_pid, "/usr/bin/str2str", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        m_pid = -1;
        return;
    }
    m_stderr = std::move(readEnd);
    m_ready = WaitUntilStarted();
}

Str2StrCaster::~Str2StrCaster() {
    if (m_pid <= 0) return;
    // Its own shutdown can take its whole status interval or not end at all, and it keeps
    // nothing that needs a clean end.
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

// str2str prints "stream server start" (or "... error") once it has begun to open its
// streams, but its caster may listen a moment later: the caster port is then tried until it
// accepts, between looks at the process's output.
bool Str2StrCaster::WaitUntilStarted() {
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    bool started = false;
    for (;;) {
        if (!started) {
            const auto newline = m_output.find('\n');
            if (newline != std::string::npos) {
                if (m_output.substr(0, newline) != "stream server start") return false;
                started = true;
            }
        }
        if (started && nettest::RawPeer::Connect(m_casterPort).Fd() >= 0) return true;

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_stderr.Get(), POLLIN, 0};
        const int wait = started ? std::min<int>(10, static_cast<int>(left.count()))
                                 : static_cast<int>(left.count());
        if (::poll(&p, 1, wait) > 0) {
            char buffer[256];
            const ssize_t n = ::read(m_stderr.Get(), buffer, sizeof buffer);
            if (n <= 0) return false;  // the process has ended
            m_output.append(buffer, static_cast<std::size_t>(n));
        } else if (!started) {
            return false;
        }
    }
}

}  // namespace ntriptest
