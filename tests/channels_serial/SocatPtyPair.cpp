#include "tests/channels_serial/SocatPtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartTime = std::chrono::seconds(5);
constexpr auto kIoTime = std::chrono::seconds(5);

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

SocatPtyPair::SocatPtyPair() {
    const std::string port = "pty,raw,echo=0,link=" + PortPath();
    const std::string far = "pty,raw,echo=0,link=" + FarPath();
    const std::string log = (m_dir.Path() / "socat.log").string();
    std::vector<std::string> args = {"socat", "-d", "-d", "-lf", log, far, port};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&m_pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    if (!WaitForLinks()) return;
    m_farFd.Reset(::open(FarPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios t{};
    if (m_farFd.Valid() && ::tcgetattr(m_farFd.Get(), &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_farFd.Get(), TCSANOW, &t);
    }
}

SocatPtyPair::~SocatPtyPair() {
    Stop();
}

// socat creates the links once both pseudo-terminals exist, but sets their line options
// (raw, no echo) up to the moment it logs the start of its transfer loop; a port opened
// before that could see its own settings overwritten. inotify tells when either happens.
bool SocatPtyPair::WaitForLinks() {
    platform::UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watch.Valid() ||
        ::inotify_add_watch(watch.Get(), m_dir.Str().c_str(), IN_CREATE | IN_MODIFY) < 0)
        return false;
    const std::string log = (m_dir.Path() / "socat.log").string();
    const auto deadline = Clock::now() + kStartTime;
    for (;;) {
        if (std::filesystem::exists(PortPath()) && std::filesystem::exists(FarPath()) &&
            testsupport::ReadFile(log).find("starting data transfer loop") != std::string::npos)
            return true;
        pollfd pfd{watch.Get(), POLLIN, 0};
        if (::poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0) return false;
        char events[4096];
        while (::read(watch.Get(), events, sizeof events) > 0) {
        }
    }
}

bool SocatPtyPair::WriteFar(const std::string& bytes) {
    const auto deadline = Clock::now() + kIoTime;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_farFd.Get(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd pfd{m_farFd.Get(), POLLOUT, 0};
        if (::poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0) return false;
    }
    return true;
}

std::string SocatPtyPair::ReadFar(std::size_t count) {
    const auto deadline = Clock::now() + kIoTime;
    std::string bytes;
    while (bytes.size() < count) {
        pollfd pfd{m_farFd.Get(), POLLIN, 0};
        if (::poll(&pfd, 1, MillisecondsLeft(deadline)) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(m_farFd.Get(), buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return bytes;
}

void SocatPtyPair::Stop() {
    m_farFd.Reset();
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}  // namespace testsupport
