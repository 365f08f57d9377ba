/*
 * Plays the source end of the benchmark. It either listens for the relay (Listening, then
 * AcceptPeer) or connects to it (ConnectTo), may log in with LogInAsSource, opens the path with
 * SendWarmUpFrame and then sends the measured phase with Run. Every send goes through SendAll on
 * m_peer. Deadlines are kept in CLOCK_MONOTONIC nanoseconds, so a retry after EINTR waits only for
 * the time left.
 */
#include "bench/relay/StreamSource.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

using std::chrono::milliseconds;

// Rounds down to whole milliseconds and never goes below 0, so a deadline under 1 ms away polls
// without waiting.
int RemainingMs(std::int64_t deadlineNs) {
    const std::int64_t left = (deadlineNs - MonotonicNs()) / 1000000;
    return left > 0 ? static_cast<int>(left) : 0;
}

std::int64_t DeadlineNs(milliseconds timeout) {
    return MonotonicNs() + static_cast<std::int64_t>(timeout.count()) * 1000000;
}

// Both ends send at once: Nagle would add a round trip to every burst's tail.
void Tune(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval stall{};
    // Send and receive block for at most kStallTimeout, so a relay that stops reading makes
    // SendAll fail instead of hanging the run.
    stall.tv_sec = StreamSource::kStallTimeout.count();
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &stall, sizeof stall);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
}

void SleepUntil(std::int64_t ns) {
    timespec at{};
    at.tv_sec = ns / 1000000000;
    at.tv_nsec = ns % 1000000000;
    // clock_nanosleep returns its error instead of setting errno; the absolute wake time lets an
    // interrupted sleep resume without drift.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

}  // namespace

StreamSource StreamSource::Listening() {
    StreamSource source;
    source.m_listen.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const int fd = source.m_listen.Get();
    // fd < 0 covers a failed socket(); port 0 lets the kernel pick a free port, which getsockname
    // reads back.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        throw std::runtime_error(std::string("source: cannot listen: ") + std::strerror(errno));
    }
    source.m_port = ntohs(addr.sin_port);
    return source;
}

bool StreamSource::AcceptPeer(milliseconds timeout) {
    pollfd fd{m_listen.Get(), POLLIN, 0};
    const std::int64_t deadline = DeadlineNs(timeout);
    while (true) {
        const int n = ::poll(&fd, 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_peer.Reset(::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!m_peer.Valid()) return false;
        Tune(m_peer.Get());
        return true;
    }
}

bool StreamSource::ConnectTo(int port, milliseconds timeout) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::int64_t deadline = DeadlineNs(timeout);
    while (true) {
        // Each attempt takes a fresh socket, and the one whose connect failed is released.
        m_peer.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(m_peer.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            Tune(m_peer.Get());
            return true;
        }
        m_peer.Reset();
        if (RemainingMs(deadline) == 0) return false;
        // The relay is still starting: it listens within a few milliseconds.
        SleepUntil(MonotonicNs() + 20000000);
    }
}

bool StreamSource::LogInAsSource(const std::string& mount, milliseconds timeout) {
    if (!SendAll("SOURCE bench /" + mount + "\r\nSource-Agent: NTRIP bench\r\n\r\n")) return false;
    std::string answer;
    const std::int64_t deadline = DeadlineNs(timeout);
    // Reads one byte at a time up to the status line's CRLF, so nothing after it is taken from the
    // socket.
    while (answer.find("\r\n") == std::string::npos && RemainingMs(deadline) > 0) {
        pollfd fd{m_peer.Get(), POLLIN, 0};
        if (::poll(&fd, 1, RemainingMs(deadline)) <= 0) continue;
        char c = 0;
        if (::recv(m_peer.Get(), &c, 1, 0) != 1) return false;
        answer += c;
    }
    return answer.rfind("ICY 200", 0) == 0;
}

bool StreamSource::SendWarmUpFrame() {
    m_burst.clear();
    // Warm-up frames keep their own sequence counter, are 100 bytes each and carry a fresh stamp.
    AppendStampedFrame(m_burst, FrameStamp{Phase::kWarmUp, m_warmUpSequence++, MonotonicNs()}, 100);
    return SendAll(m_burst);
}

SendReport StreamSource::Run(const BurstSchedule& schedule) {
    SendReport report;
    const bool paced = schedule.hz > 0;
    // Paced bursts fall due at start plus k periods, so a late wake does not shift the ones after
    // it. Example: hz 10 over 1000 ms gives a 100 ms period and bursts k = 0 to 9; at k = 10, 1000
    // ms is not below the duration, so the loop stops.
    const std::int64_t periodNs = paced ? static_cast<std::int64_t>(1e9 / schedule.hz) : 0;
    const std::int64_t durationNs = static_cast<std::int64_t>(schedule.duration.count()) * 1000000;
    std::uint32_t sequence = 0;
    report.startNs = MonotonicNs();
    for (std::int64_t k = 0;; ++k) {
        const std::int64_t dueNs = report.startNs + k * periodNs;
        if (paced) {
            if (k * periodNs >= durationNs) break;
            SleepUntil(dueNs);
        } else if (MonotonicNs() - report.startNs >= durationNs) {
            break;
        }
        m_burst.clear();
        // The stamp is the time the burst is built, not its due time.
        report.frames += AppendStampedBurst(m_burst, Phase::kMeasured, sequence, MonotonicNs(),
                                            schedule.burstBytes, schedule.frameBytes);
        if (!SendAll(m_burst)) {
            report.error = std::string("source: send failed: ") + std::strerror(errno);
            report.endNs = MonotonicNs();
            return report;
        }
        report.bytes += m_burst.size();
    }
    report.endNs = MonotonicNs();
    report.ok = true;
    return report;
}

bool StreamSource::SendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(m_peer.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace bench
