/*
 * Runs the benchmark's receiving caster on a worker thread that the constructor starts. The worker
 * polls a stop eventfd, the loopback listener and the current connection; it accepts relay
 * connections, answers a SOURCE login and passes the remaining bytes to the frame scanner. OnFrame
 * folds each scanned frame into m_record. The connection, login state and header buffer are
 * touched only by the worker, while m_record is shared with the main thread under m_mutex, and
 * each change signals m_changed so the WaitFor family re-checks its predicate.
 */
#include "bench/relay/SinkCaster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

constexpr std::size_t kReadBytes = 256 * 1024;
constexpr std::size_t kMaxHeaderBytes = 8192;
constexpr const char kAnswer[] = "ICY 200 OK\r\n";

// Binds port 0 so the kernel picks a free port, then reads the chosen port back into `port` with
// getsockname; returns -1, with the socket closed, if any step fails.
int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

SinkCaster::SinkCaster(bool stallAfterLogin) : m_stall(stallAfterLogin), m_buffer(kReadBytes) {
    m_listen.Reset(ListenOnLoopback(m_port));
    m_wake.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!m_listen.Valid() || !m_wake.Valid()) {
        throw std::runtime_error(std::string("sink caster: ") + std::strerror(errno));
    }
    m_thread = std::thread([this] { Run(); });
}

SinkCaster::~SinkCaster() {
    // Any nonzero eventfd count makes poll report fds[0], on which Run returns, so join does not
    // wait on a blocked poll.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
    m_thread.join();
}

void SinkCaster::Run() {
    while (true) {
        pollfd fds[3] = {
            {m_wake.Get(), POLLIN, 0}, {m_listen.Get(), POLLIN, 0}, {m_conn.Get(), POLLIN, 0}};
        // A stalled sink stops polling its connection once logged in, so the relay's bytes stay
        // unread in the socket; with no connection only the wake and listen descriptors are
        // polled.
        const bool reading = m_conn.Valid() && !(m_stall && m_loggedIn);
        const int n = ::poll(fds, reading ? 3 : 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[0].revents) return;
        if (fds[1].revents & POLLIN) Accept();
        if (reading && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) HandleReadable();
    }
}

bool SinkCaster::Accept() {
    const int fd = ::accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    // A relay that reconnects starts afresh: a frame split across the two connections
    // is damage, as it would be for any caster.
    m_conn.Reset(fd);
    m_loggedIn = false;
    m_header.clear();
    return true;
}

void SinkCaster::HandleReadable() {
    const ssize_t n = ::recv(m_conn.Get(), m_buffer.data(), m_buffer.size(), 0);
    const std::int64_t arrivalNs = MonotonicNs();
    // Zero means the relay closed; the connection is dropped and reading resumes only after a
    // fresh Accept.
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return;
        m_conn.Reset();
        return;
    }
    std::size_t used = 0;
    // Example: 30 login bytes already held, this read brings 100 and the blank line ends 24 bytes
    // in (m_header trimmed to 54): used is 24 and the scanner gets the other 76.
    if (!m_loggedIn) {
        const std::size_t before = m_header.size();
        m_header.append(m_buffer.data(), static_cast<std::size_t>(n));
        if (!TakeLogin()) return;
        used = m_header.size() - before;  // bytes of this read that were login
    }
    // The lock also covers scanning, since OnFrame writes m_record from inside the callback.
    std::lock_guard lock(m_mutex);
    m_scanner.Feed(
        m_buffer.data() + used, static_cast<std::size_t>(n) - used,
        [&](const FrameStamp& stamp, std::size_t bytes) { OnFrame(stamp, bytes, arrivalNs); });
    m_record.damagedBytes = m_scanner.DamagedBytes();
    m_record.invalidFrames = m_scanner.InvalidFrames();
    m_changed.notify_all();
}

// With a whole login in m_header: answers it and trims m_header to the login, so that the
// caller knows where the stream starts. False while the login is incomplete or refused.
bool SinkCaster::TakeLogin() {
    const std::size_t end = m_header.find("\r\n\r\n");
    if (end == std::string::npos) {
        // A header that grows past kMaxHeaderBytes without a blank line drops the connection
        // instead of growing further.
        if (m_header.size() > kMaxHeaderBytes) m_conn.Reset();
        return false;
    }
    const std::string line = m_header.substr(0, m_header.find("\r\n"));
    if (line.rfind("SOURCE ", 0) != 0) {
        m_conn.Reset();
        return false;
    }
    if (::send(m_conn.Get(), kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL) < 0) {
        m_conn.Reset();
        return false;
    }
    m_header.resize(end + 4);
    m_loggedIn = true;
    std::lock_guard lock(m_mutex);
    if (m_record.logins++ == 0) m_record.firstLoginLine = line;
    m_changed.notify_all();
    return true;
}

void SinkCaster::OnFrame(const FrameStamp& stamp, std::size_t bytes, std::int64_t arrivalNs) {
    SinkRecord& r = m_record;
    if (stamp.phase == Phase::kWarmUp) {
        ++r.warmUpFrames;
        return;
    }
    // Late frames are only counted and nextSequence never moves back. Example: expecting 5, frame
    // 8 adds 3 missing and expects 9; a later frame 6 counts as disordered.
    if (stamp.sequence < r.nextSequence) {
        ++r.disorderedFrames;
        return;
    }
    r.missingFrames += stamp.sequence - r.nextSequence;
    r.nextSequence = stamp.sequence + 1;
    if (r.measuredFrames++ == 0) r.firstArrivalNs = arrivalNs;
    r.lastArrivalNs = arrivalNs;
    r.measuredBytes += bytes;
    r.latenciesNs.push_back(arrivalNs - stamp.sentNs);
    r.sentNs.push_back(stamp.sentNs);
}

template <typename Pred>
bool SinkCaster::WaitFor(Pred pred, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_record); });
}

bool SinkCaster::WaitForLogin(std::chrono::milliseconds timeout) {
    return WaitFor([](const SinkRecord& r) { return r.logins > 0; }, timeout);
}

bool SinkCaster::WaitForWarmUpFrame(std::chrono::milliseconds timeout) {
    return WaitFor([](const SinkRecord& r) { return r.warmUpFrames > 0; }, timeout);
}

bool SinkCaster::WaitForMeasuredFrames(std::uint32_t frames, std::chrono::milliseconds timeout) {
    // Compares nextSequence, so skipped frames count as done: the wait ends once frame frames-1 or
    // a later one has arrived.
    return WaitFor([frames](const SinkRecord& r) { return r.nextSequence >= frames; }, timeout);
}

SinkRecord SinkCaster::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_record;
}

}  // namespace bench
