/*
 * Starts socat as a TLS front and controls its life. The constructor picks an unused port, then
 * spawns socat with stdin and stdout on /dev/null and stderr on a pipe. It then reads that pipe
 * until socat reports it is listening, and Ready() reports the result. If the pipe or the spawn
 * fails, m_ready stays false and the destructor has nothing to end. Output() keeps everything read
 * from stderr.
 */
#include "tests/ntrip/SocatTlsFront.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "tests/channels_net/LoopbackPeer.h"

// posix_spawn is given the test's own environment.
extern char** environ;

namespace ntriptest {

namespace {

using namespace std::chrono_literals;
// This one bound covers the whole wait for the listening line, not each read.
constexpr auto kStartBound = 10s;

}  // namespace

bool SocatTlsFront::Installed() {
    return ::access("/usr/bin/socat", X_OK) == 0;
}

SocatTlsFront::SocatTlsFront(const testsupport::CertificateFiles& server, unsigned targetPort)
    : m_port(nettest::UnusedPort()) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of socat. Only the dup2 copy on STDERR survives the exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    platform::UniqueFd readEnd(pipeFds[0]);
    // writeEnd is closed when the constructor returns, so once socat exits the read end sees end
    // of file.
    platform::UniqueFd writeEnd(pipeFds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);

    // fork serves each connection in its own child, and verify=0 asks clients for no certificate.
    // Two -d flags make socat log its listening line.
    std::vector<std::string> args = {"socat", "-d", "-d",
                                     "OPENSSL-LISTEN:" + std::to_string(m_port) +
                                         ",bind=127.0.0.1,reuseaddr,fork,cert=" +
                                         server.certificate + ",key=" + server.key + ",verify=0",
                                     "TCP:127.0.0.1:" + std::to_string(targetPort)};
    std::vector<char*> argv;
    // argv points into args, so args must stay alive until posix_spawn returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int failed =
        ::posix_spawn(&m_pid, "/usr/bin/socat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno, and m_pid is reset so the
    // destructor skips the kill.
    if (failed != 0) {
        m_pid = -1;
        return;
    }
    m_stderr = std::move(readEnd);
    m_ready = WaitUntilListening();
}

SocatTlsFront::~SocatTlsFront() {
    // The destructor signals only a process that was actually spawned.
    if (m_pid <= 0) return;
    // Its children end with their connections.
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

// With -d -d socat says "listening on" once its socket listens.
bool SocatTlsFront::WaitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (m_output.find("listening on") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{m_stderr.Get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(m_stderr.Get(), buffer, sizeof buffer);
        // A return of 0 is end of file, which means every write end is closed because socat has
        // exited.
        if (n <= 0) return false;  // the process has ended
        m_output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace ntriptest
