/*
 * Keeps at most one client socket: ConnectTo builds and connects a new one and installs it only on
 * success. The socket's notifications come back through HandleReceive and HandleClose. Every
 * ending goes through CloseSocket, which destroys the socket before it reports.
 */
#include "channels/NDKClient.h"

#include <chrono>

#include "channels/NDKClientSocket.h"
#include "platform/HostPort.h"

namespace NDKSCOCK {

CNDKClient::CNDKClient() = default;

CNDKClient::~CNDKClient() = default;

BOOL CNDKClient::ConnectTo(const std::string& strHostField, unsigned int nPort) {
    const std::string strHost = platform::HostOfField(strHostField);
    // An open connection is closed, and reported as ClosedLocally, before the new attempt starts.
    if (m_pClientSocket) CloseSocket(ClosedLocally);
    auto socket = std::make_unique<CNDKClientSocket>(this);
    // Both failure fields are cleared so that they describe only this attempt.
    m_tlsFailure = platform::TlsFailure::kNone;
    m_connectError = 0;
    const auto start = std::chrono::steady_clock::now();
    // The new socket stays local until it succeeds; on failure it is destroyed on return and
    // m_pClientSocket stays null, so nothing is reported.
    if (!socket->Create() || !socket->Connect(strHost, nPort)) {
        m_connectError = socket->GetLastError();
        return FALSE;
    }
    // The handshake has what is left of the connect time, not a limit of its own.
    const auto left =
        platform::AsyncSocket::kWaitLimit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start);
    // The handshake gets whatever time is left: if the connect took 3 s of the 10 s, the handshake
    // gets 7 s.
    if (m_tls && !socket->StartTls(strHost, *m_tls, left)) {
        m_tlsFailure = socket->GetTlsFailure();
        return FALSE;
    }
    m_pClientSocket = std::move(socket);
    return TRUE;
}

void CNDKClient::Disconnect() {
    if (m_pClientSocket) CloseSocket(ClosedLocally);
}

BOOL CNDKClient::SendBuffer(const CNDKMessage& message) {
    if (!m_pClientSocket) return FALSE;
    // The length check keeps Send within the message's buffer.
    if (message.m_nLength < 0 || message.m_nLength > NDK_BUFFER_SIZE) return FALSE;
    if (m_pClientSocket->Send(message.m_byData, message.m_nLength) != -1) return TRUE;
    // A would-block error counts as success and leaves the connection open; any other send error
    // closes it.
    if (platform::AsyncSocket::IsWouldBlock(m_pClientSocket->GetLastError())) return TRUE;
    CloseSocket(SendFailed);
    return FALSE;
}

void CNDKClient::HoldReceive(bool hold) {
    if (m_pClientSocket) m_pClientSocket->HoldReceive(hold);
}

BOOL CNDKClient::IsConnected() const {
    return m_pClientSocket != nullptr;
}

void CNDKClient::HandleReceive(CNDKClientSocket& socket, int nErrorCode) {
    // Notifications from a socket that is no longer the current one are ignored.
    if (&socket != m_pClientSocket.get()) return;
    if (nErrorCode != 0) {
        CloseSocket(ReceiveFailed);
        return;
    }
    CNDKMessage message;
    message.m_nLength = socket.Receive(message.m_byData, NDK_BUFFER_SIZE);
    if (message.m_nLength >= 0) {
        // An empty read is passed on too; the end of the stream comes as its own close.
        OnDataReceived(message);
    } else if (!platform::AsyncSocket::IsWouldBlock(socket.GetLastError())) {
        CloseSocket(ReceiveFailed);
    }
}

void CNDKClient::HandleClose(const CNDKClientSocket& socket) {
    if (&socket == m_pClientSocket.get()) CloseSocket(ClosedByPeer);
}

void CNDKClient::CloseSocket(int nReason) {
    if (!m_pClientSocket) return;
    // Released before the report: the hook finds the client closed and may reconnect.
    std::unique_ptr<CNDKClientSocket> socket = std::move(m_pClientSocket);
    socket.reset();
    // The hook runs last, when IsConnected already returns FALSE.
    OnConnectionClosed(nReason);
}

}  // namespace NDKSCOCK
