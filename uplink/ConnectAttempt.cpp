#include "uplink/ConnectAttempt.h"

#include <netdb.h>
#include <sys/socket.h>

#include <optional>

#include "platform/MessageTarget.h"
#include "uplink/CStaticReferenceStation_Client_Wnd.h"

namespace uplink {

namespace {

// The first IPv4 address of the name (getaddrinfo is safe on any thread).
std::optional<in_addr> Resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

}  // namespace

ConnectAttempt::ConnectAttempt(std::shared_ptr<CasterSocket> socket, std::string host, int port,
                               HWND sinkWnd, std::chrono::milliseconds timeout,
                               std::optional<platform::TlsOptions> tls)
    : m_socket(std::move(socket)),
      m_host(std::move(host)),
      m_port(port),
      m_sinkWnd(sinkWnd),
      m_timeout(timeout),
      m_tls(std::move(tls)) {}

void ConnectAttempt::Run() {
    const LPARAM outcome = Attempt();
    platform::SendMessage(m_sinkWnd, WM_UPLINK_SOCKET, static_cast<WPARAM>(m_socket->Handle()),
                          outcome);
}

LPARAM ConnectAttempt::Attempt() {
    const std::optional<in_addr> resolved = Resolve(m_host);
    if (!resolved) return UPLINK_LOOKUP_FAILED;
    // A port that does not fit 16 bits would silently name another port.
    if (m_port < 1 || m_port > 65535) return UPLINK_CONNECT_FAILED;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    address.sin_addr = *resolved;
    const auto start = std::chrono::steady_clock::now();
    if (m_socket->Connect(address, m_timeout) != CasterSocket::WaitResult::kReady) {
        return UPLINK_CONNECT_FAILED;
    }
    if (m_tls) {
        // The handshake counts toward the connect time limit.
        const auto left = m_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start);
        const auto handshake =
            m_socket->StartTls(m_host, *m_tls, std::max(left, decltype(left){1}));
        if (handshake == CasterSocket::WaitResult::kCancelled) return UPLINK_CONNECT_FAILED;
        if (handshake != CasterSocket::WaitResult::kReady) return UPLINK_TLS_FAILED;
    }
    // Closed while connecting: the window thread no longer wants this connection.
    return m_socket->Cancelled() ? UPLINK_CONNECT_FAILED : UPLINK_CONNECTED;
}

}  // namespace uplink
