#include "tests/support/SocatTlsFront.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

extern char** environ;

namespace testsupport {

namespace {

using namespace std::chrono_literals;

int UnusedPort() {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return 0;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Whether the kernel lists a listening TCP socket on 127.0.0.1:port. Looking, unlike a probe
// connection, costs socat no forked child and the caster no session.
bool Listening(int port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        if (line.find(local) != std::string::npos && line.find(" 0A ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool SocatTlsFront::Installed() {
    return ::access("/usr/bin/socat", X_OK) == 0;
}

SocatTlsFront::SocatTlsFront(const testsupport::CertificateFiles& server, int targetPort)
    : m_port(UnusedPort()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"socat",
                                     "OPENSSL-LISTEN:" + std::to_string(m_port) +
                                         ",bind=127.0.0.1,cert=" + server.certificate +
                                         ",key=" + server.key + ",verify=0,reuseaddr,fork",
                                     "TCP:127.0.0.1:" + std::to_string(targetPort)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int failed =
        ::posix_spawn(&m_pid, "/usr/bin/socat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        m_pid = -1;
        return;
    }
    // A bounded look every few milliseconds: socat says nothing when it is ready.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Listening(m_port)) {
            m_ready = true;
            return;
        }
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended: a bad argument or the port was taken meanwhile
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

SocatTlsFront::~SocatTlsFront() {
    if (m_pid <= 0) return;
    // Its forked children relay the connections still open; they end with their connections.
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

}  // namespace testsupport
