/*
 * Serves a loopback caster on the test's event loop: the constructor listens on a port the kernel
 * picks, OnAccept registers each connection, and OnReadable fills its request up to the first
 * blank line, then answers it and appends the rest to a session string. Session strings are shared
 * with m_sessions, so Sessions and DataSize still see the data of connections that Drop has
 * erased. StopReading and ResumeReading only remove and restore the read watches, so unread bytes
 * stay in the kernel's buffers and the peer's sends back up.
 */
#include "tests/faults/LoopCaster.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace faulttest {

// A watch of 0 marks a connection that is not watched, as after StopReading; Drop and
// ResumeReading rely on it.
struct LoopCaster::Connection {
    platform::UniqueFd fd;
    platform::EventLoop::WatchId watch = 0;
    std::string request;                // until its blank line has come
    std::shared_ptr<std::string> data;  // once the login is accepted
};

LoopCaster::LoopCaster(platform::EventLoop& loop) : m_loop(loop) {
    m_listen.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // The address carries port 0, so bind takes any free port and getsockname reads back which one
    // it was.
    if (!m_listen.Valid() ||
        ::bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        ::listen(m_listen.Get(), 64) != 0 ||
        ::getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        throw std::runtime_error("test caster cannot listen");
    }
    m_port = ntohs(addr.sin_port);
    m_listenWatch = m_loop.Watch(m_listen.Get(), platform::EventLoop::kReadable,
                                 [this](unsigned) { OnAccept(); });
}

LoopCaster::~LoopCaster() {
    for (auto& connection : m_connections) m_loop.Unwatch(connection->watch);
    m_loop.Unwatch(m_listenWatch);
}

void LoopCaster::OnAccept() {
    platform::UniqueFd fd(
        ::accept4(m_listen.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.Valid()) return;
    ++m_accepted;
    // The connection is counted but not kept: the descriptor leaves with this scope.
    if (m_mode == Mode::kCloseAtOnce) return;  // closed as it goes
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    // The Connection lives on the heap, so this reference and the lambda that captures it stay
    // valid when the vector grows.
    Connection& c = *connection;
    m_connections.push_back(std::move(connection));
    if (m_reading) {
        c.watch = m_loop.Watch(c.fd.Get(), platform::EventLoop::kReadable,
                               [this, &c](unsigned) { OnReadable(c); });
    }
}

void LoopCaster::OnReadable(Connection& c) {
    char buffer[65536];
    const ssize_t n = ::recv(c.fd.Get(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
        Drop(c, false);
        return;
    }
    if (c.data) {
        c.data->append(buffer, static_cast<std::size_t>(n));
        return;
    }
    c.request.append(buffer, static_cast<std::size_t>(n));
    // Bytes that arrive together with the blank line are the first data: a read of a request
    // ending in "\r\n\r\n" followed by "AB" starts the session with "AB".
    const std::size_t end = c.request.find("\r\n\r\n");
    if (end == std::string::npos) return;
    m_lastRequest = c.request.substr(0, end + 4);
    if (m_mode == Mode::kRefuse) {
        const std::string answer = "ERROR - Bad Password\r\n";
        [[maybe_unused]] ssize_t written =
            ::send(c.fd.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        Drop(c, false);
        return;
    }
    const std::string answer = "ICY 200 OK\r\n";
    [[maybe_unused]] ssize_t written =
        ::send(c.fd.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    c.data = std::make_shared<std::string>(c.request.substr(end + 4));
    m_sessions.push_back(c.data);
}

void LoopCaster::Drop(Connection& c, bool reset) {
    if (reset) {
        const linger abort{1, 0};
        ::setsockopt(c.fd.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (c.watch != 0) m_loop.Unwatch(c.watch);
    // This destroys c, so callers return right after Drop.
    std::erase_if(m_connections, [&c](const auto& open) { return open.get() == &c; });
}

void LoopCaster::ResetAll() {
    while (!m_connections.empty()) Drop(*m_connections.front(), true);
}

void LoopCaster::StopReading() {
    m_reading = false;
    for (auto& c : m_connections) {
        if (c->watch != 0) m_loop.Unwatch(c->watch);
        c->watch = 0;
    }
}

void LoopCaster::ResumeReading() {
    m_reading = true;
    for (auto& connection : m_connections) {
        Connection& c = *connection;
        if (c.watch == 0) {
            c.watch = m_loop.Watch(c.fd.Get(), platform::EventLoop::kReadable,
                                   [this, &c](unsigned) { OnReadable(c); });
        }
    }
}

std::size_t LoopCaster::OpenConnections() const {
    return m_connections.size();
}

std::vector<std::string> LoopCaster::Sessions() const {
    std::vector<std::string> sessions;
    for (const auto& data : m_sessions) sessions.push_back(*data);
    return sessions;
}

// An index with no session yet gives 0, so a test can wait on the next session before it exists.
std::size_t LoopCaster::DataSize(std::size_t session) const {
    return session < m_sessions.size() ? m_sessions[session]->size() : 0;
}

}  // namespace faulttest
