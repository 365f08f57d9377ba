#include "uplink/ConnectAttempt.h"

#include <algorithm>

#include "platform/HostPort.h"
#include "platform/MessageTarget.h"
#include "uplink/CStaticReferenceStation_Client_Wnd.h"

namespace uplink {

ConnectAttempt::ConnectAttempt(std::shared_ptr<CasterSocket> socket, std::string host, int port,
                               HWND sinkWnd, std::chrono::milliseconds timeout,
                               std::optional<platform::TlsOptions> tls)
    : m_socket(std::move(socket)),
      m_host(platform::HostOfField(host)),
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
    // A port that does not fit 16 bits would silently name another port.
    if (m_port < 1 || m_port > 65535) return UPLINK_CONNECT_FAILED;
    const auto start = std::chrono::steady_clock::now();
    const auto connected =
        m_socket->Connect(m_host, static_cast<unsigned short>(m_port), m_timeout);
    if (connected == platform::ConnectStatus::kLookupFailed) return UPLINK_LOOKUP_FAILED;
    if (connected != platform::ConnectStatus::kConnected) return UPLINK_CONNECT_FAILED;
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
