/*
 * Acts as a browser polling a web console on a loopback port. Each request opens a fresh
 * non-blocking TCP connection, sends one GET /api/status with a Basic Authorization header, reads
 * until the server closes, and parses the status code and the body length. LogIn repeats that
 * request on the caller's thread until something answers. Start then runs Poll on a second thread,
 * which asks once per period and adds to the shared PollRecord under m_mutex. Stop raises the
 * atomic m_stop, joins the thread, and returns a copy of the record taken under the same lock.
 */
#include "bench/relay/ConsolePoller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>

#include "bench/relay/StampedFrame.h"
#include "common/Base64.h"
#include "platform/UniqueFd.h"

namespace bench {

namespace {

using std::chrono::milliseconds;

// Waits for the socket to become readable or writable, at most until the deadline.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    // Truncating to whole milliseconds means less than 1 ms left counts as expired, so poll is
    // never given a zero timeout.
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    // A result of 1 also covers POLLERR or POLLHUP on the entry; the following send or recv then
    // fails and the caller gives up.
    return ::poll(&entry, 1, static_cast<int>(left.count())) == 1;
}

}  // namespace

// The header value is the Base64 of "user:password" prefixed with "Basic ". It is built once and
// reused by every request.
ConsolePoller::ConsolePoller(int port, std::string user, std::string password)
    : m_port(port), m_authorization("Basic " + common::Base64Encode(user + ":" + password)) {}

ConsolePoller::~ConsolePoller() {
    // Joins the polling thread before the members it uses are destroyed. The record it returns is
    // dropped here.
    Stop();
}

bool ConsolePoller::LogIn(milliseconds timeout) {
    // The console may still be binding its port when the relay already relays.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Status 0 means nothing answered, such as a refused connect or a timeout. Only that case is
    // retried, every 50 ms. Any real status, such as 401, ends the loop at once. This runs before
    // Start, so writing m_record here does not race the poller.
    int status = 0;
    while (status == 0 && std::chrono::steady_clock::now() < deadline) {
        std::size_t bytes = 0;
        status = Ask(timeout, bytes);
        if (status == 0) std::this_thread::sleep_for(milliseconds(50));
    }
    // When the deadline passes with no answer, the message reads "status 0".
    if (status != 200) {
        m_record.lastProblem =
            "the console answered the first request with status " + std::to_string(status);
    }
    return status == 200;
}

void ConsolePoller::Start(milliseconds period) {
    // Reset first, so a poller that was stopped before can be started again.
    m_stop = false;
    m_thread = std::thread([this, period] { Poll(period); });
}

PollRecord ConsolePoller::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_record;
}

void ConsolePoller::Poll(milliseconds period) {
    // The schedule is a fixed grid from this instant: `next` advances by whole periods, so a slow
    // answer does not shift later requests. If a request overruns its slot, the next one goes out
    // at once.
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
        // MonotonicNs is the clock the record's startsNs and latenciesNs are kept in. `took` spans
        // the whole connection, from connect to close.
        const std::int64_t start = MonotonicNs();
        std::size_t bytes = 0;
        const int status = Ask(milliseconds(2000), bytes);
        const std::int64_t took = MonotonicNs() - start;
        {
            std::lock_guard lock(m_mutex);
            // A 200 with an empty body counts as refused, and is reported as "status 200".
            if (status == 200 && bytes > 0) {
                ++m_record.answered;
                m_record.latenciesNs.push_back(took);
                m_record.startsNs.push_back(start);
            } else {
                ++m_record.refused;
                m_record.lastProblem = "status " + std::to_string(status);
            }
        }
        next += period;
        // Sleeps in short steps, so that Stop is not kept waiting for a whole period.
        while (!m_stop && std::chrono::steady_clock::now() < next) {
            // duration_cast truncates, so with 0.4 ms left it would give 0 ms and the loop would
            // spin. The extra 1 ms makes that a 1 ms sleep instead. The 50 ms cap bounds how long
            // Stop waits for the join.
            std::this_thread::sleep_for(std::min<milliseconds>(
                milliseconds(50),
                std::chrono::duration_cast<milliseconds>(next - std::chrono::steady_clock::now()) +
                    milliseconds(1)));
        }
    }
}

int ConsolePoller::Ask(milliseconds timeout, std::size_t& bodyBytes) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // If socket fails, fd holds -1, connect then fails with an error other than EINPROGRESS, and
    // the method answers 0.
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(m_port));
    // A non-blocking connect usually reports EINPROGRESS. Whether it succeeded is learned from
    // POLLOUT, or from the first send failing.
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
        return 0;
    }
    if (!WaitFor(fd.Get(), POLLOUT, deadline)) return 0;
    // What a page's fetch sends, less the browser's own headers; one request per connection.
    const std::string request =
        "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
        "\r\nAuthorization: " + m_authorization +
        "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a peer that has already closed into an error return rather than a
        // SIGPIPE to the whole benchmark.
        const ssize_t n =
            ::send(fd.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(fd.Get(), POLLOUT, deadline)) return 0;
        } else {
            return 0;
        }
    }
    std::string answer;
    char buffer[16384];
    for (;;) {
        // The request says Connection: close, so the answer is complete only when the server
        // closes (n == 0). The whole answer has to arrive before the deadline.
        const ssize_t n = ::recv(fd.Get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN) {
            if (!WaitFor(fd.Get(), POLLIN, deadline)) return 0;
        } else {
            return 0;
        }
    }
    // "HTTP/1.1 200 OK\r\n...\r\n\r\nbody"
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
    const std::size_t end = answer.find("\r\n\r\n");
    // Counts every byte after the first blank line. An answer with no header end gives 0, which
    // Poll counts as refused. On the earlier returns, bodyBytes keeps the caller's value.
    bodyBytes = end == std::string::npos ? 0 : answer.size() - end - 4;
    return std::atoi(answer.c_str() + 9);
}

}  // namespace bench
