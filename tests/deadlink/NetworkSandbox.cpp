#include "tests/deadlink/NetworkSandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"

namespace deadlinktest {

bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

NetworkSandbox::NetworkSandbox() : m_name("stelvane-test-" + std::to_string(::getpid())) {
    if (::geteuid() != 0) {
        m_problem = "a network namespace and firewall rules need root";
        return;
    }
    if (!RunProgram({"ip", "netns", "add", m_name})) {
        m_problem = "'ip netns add' failed (is iproute2 installed?)";
        return;
    }
    m_created = true;
    const platform::UniqueFd ns(::open(("/var/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!ns.Valid() || ::setns(ns.Get(), CLONE_NEWNET) != 0) {
        m_problem = std::string("cannot enter the namespace: ") + std::strerror(errno);
        return;
    }
    if (!RunProgram({"ip", "link", "set", "lo", "up"})) {
        m_problem = "cannot bring up the namespace's loopback";
    }
}

NetworkSandbox::~NetworkSandbox() {
    // The test process stays in the namespace until it ends; deleting the name only lets the
    // namespace go with its last user.
    if (m_created) RunProgram({"ip", "netns", "delete", m_name});
}

}  // namespace deadlinktest
