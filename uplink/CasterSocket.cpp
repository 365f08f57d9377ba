#include "uplink/CasterSocket.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace uplink {

std::shared_ptr<CasterSocket> CasterSocket::Create(const platform::LinkLimits& limits) {
    platform::UniqueFd socket(
        ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.Valid()) return nullptr;
    platform::UniqueFd cancel(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!cancel.Valid()) return nullptr;
    return std::make_shared<CasterSocket>(std::move(socket), std::move(cancel), limits);
}

CasterSocket::CasterSocket(platform::UniqueFd socket, platform::UniqueFd cancel,
                           const platform::LinkLimits& limits)
    : m_socket(std::move(socket)), m_cancel(std::move(cancel)), m_limits(limits) {}

void CasterSocket::Cancel() {
    if (m_cancelled.exchange(true)) return;
    const std::uint64_t one = 1;
    // The eventfd counter cannot overflow from a single write, so this cannot fail.
    [[maybe_unused]] const ssize_t n = ::write(m_cancel.Get(), &one, sizeof one);
}

CasterSocket::WaitResult CasterSocket::Wait(short events, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (m_cancelled) return WaitResult::kCancelled;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return WaitResult::kTimedOut;
        pollfd fds[2] = {{m_socket.Get(), events, 0}, {m_cancel.Get(), POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::kFailed;
        }
        if (fds[1].revents != 0 || m_cancelled) return WaitResult::kCancelled;
        if (fds[0].revents != 0) return WaitResult::kReady;
    }
}

platform::ConnectStatus CasterSocket::Connect(const std::string& host, unsigned short port,
                                              std::chrono::milliseconds timeout) {
    if (m_cancelled) return platform::ConnectStatus::kCancelled;
    platform::ConnectResult result =
        platform::ConnectToHost(host, port, timeout, m_cancel.Get(), [this](int fd) {
            // Small correction messages must leave at once; a failure only costs latency.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            platform::ApplyLinkLimits(fd, m_limits);
        });
    if (result.status != platform::ConnectStatus::kConnected) {
        m_connectError = result.error;
        return result.status;
    }
    // The connection may be of either family; it replaces the placeholder under the same
    // number, which the window thread already uses to tell this socket's reports apart.
    if (::dup3(result.fd.Get(), m_socket.Get(), O_CLOEXEC) < 0) {
        return platform::ConnectStatus::kFailed;
    }
    return platform::ConnectStatus::kConnected;
}

CasterSocket::WaitResult CasterSocket::WaitWritable(std::chrono::milliseconds timeout) {
    return Wait(POLLOUT, timeout);
}

CasterSocket::WaitResult CasterSocket::StartTls(const std::string& host,
                                                const platform::TlsOptions& options,
                                                std::chrono::milliseconds timeout) {
    platform::TlsFailure failure = platform::TlsFailure::kNone;
    auto session = platform::TlsSession::Create(m_socket.Get(), host, options, &failure);
    if (session) failure = session->Handshake(timeout, m_cancel.Get());
    m_tlsFailure = failure;
    switch (failure) {
        case platform::TlsFailure::kNone:
            m_tls = std::move(session);
            return WaitResult::kReady;
        case platform::TlsFailure::kCancelled:
            return WaitResult::kCancelled;
        case platform::TlsFailure::kTimedOut:
            return WaitResult::kTimedOut;
        default:
            return WaitResult::kFailed;
    }
}

ssize_t CasterSocket::Send(const void* data, std::size_t length) {
    if (!m_tls) return ::send(m_socket.Get(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    return m_tls->Send(data, length);
}

ssize_t CasterSocket::Receive(void* buffer, std::size_t length) {
    if (!m_tls) return ::recv(m_socket.Get(), buffer, length, MSG_DONTWAIT);
    return m_tls->Receive(buffer, length);
}

bool CasterSocket::HasPendingData() {
    return m_tls && m_tls->HasPendingData();
}

std::string PeerAddressOf(SOCKET socket) {
    const auto peer = platform::SocketAddress::PeerOf(socket);
    return peer ? peer->Dotted() : std::string();
}

}  // namespace uplink
