/*
 * The listening socket and the user manager hold all the server's state. Accept, receive and close
 * notifications arrive through ProcessAccept, ProcessReceive and ProcessClose, which turn them
 * into the joined, data and left hooks. m_receiveHeld carries the hold over to users who join
 * later.
 */
#include "channels/NDKServer.h"

#include <list>

#include "channels/NDKServerSocket.h"

namespace NDKSCOCK {

namespace {
constexpr int kListenBacklog = 5;
}

CNDKServer::CNDKServer() = default;

CNDKServer::~CNDKServer() {
    StopServer();
}

BOOL CNDKServer::StartServer(int nPort) {
    // Starting twice is refused instead of replacing the listening socket.
    if (IsRunning() || nPort < 0 || nPort > 65535) return FALSE;
    auto socket = std::make_unique<CNDKServerSocket>(this);
    if (!socket->Create(static_cast<unsigned>(nPort)) || !socket->Listen(kListenBacklog)) {
        return FALSE;
    }
    m_pListeningSocket = std::move(socket);
    return TRUE;
}

BOOL CNDKServer::StopServer() {
    // The hold is cleared even when the server is not running, so the next StartServer reads from
    // its users at once.
    m_receiveHeld = false;
    if (!IsRunning()) return TRUE;
    // Users are removed without OnUserLeft, before the listening socket goes.
    m_userManager.RemoveAllUsers();
    m_pListeningSocket.reset();
    return TRUE;
}

BOOL CNDKServer::IsRunning() const {
    return m_pListeningSocket != nullptr;
}

void CNDKServer::HoldReceive(bool hold) {
    m_receiveHeld = hold;
    m_userManager.HoldReceive(hold);
}

BOOL CNDKServer::BroadcastBuffer(const CNDKMessage& message) {
    if (message.m_nLength < 0 || message.m_nLength > NDK_BUFFER_SIZE) return FALSE;
    std::list<long> failedIds;
    const BOOL result = m_userManager.BroadcastBuffer(message, failedIds);
    // Failed users are reported only after the manager's walk has finished, so a hook never runs
    // in the middle of it.
    for (const long id : failedIds) OnUserLeft(id, UserSendFailed);
    return result;
}

void CNDKServer::ProcessAccept(int nErrorCode) {
    if (nErrorCode != 0 || !m_pListeningSocket) return;
    auto socket = std::make_unique<CNDKServerSocket>(this);
    // A failed accept simply drops the new socket.
    if (!m_pListeningSocket->Accept(*socket)) return;
    // A refused connection is closed by dropping its socket, without a report.
    if (m_nMaxUsers != 0 && m_userManager.GetUserCount() >= m_nMaxUsers) return;
    if (!OnAdmitUser()) return;
    // The current hold is applied before the user is added, so a user who joins while reading is
    // held never delivers data early.
    if (m_receiveHeld) socket->HoldReceive(true);
    const long id = m_userManager.AddUser(std::move(socket));
    OnUserJoined(id);
}

void CNDKServer::ProcessReceive(CNDKServerSocket& socket, int nErrorCode) {
    long id = 0;
    long position = 0;
    std::string address;
    CNDKMessage message;
    if (m_userManager.ReceiveFromUser(socket, nErrorCode, id, message, address, position)) {
        // A negative length is not passed on to OnUserData.
        if (message.m_nLength >= 0) OnUserData(id, message, address, position);
        return;
    }
    // Only a user that was there is reported as gone.
    if (m_userManager.RemoveUser(id)) OnUserLeft(id, UserReceiveFailed);
}

void CNDKServer::ProcessClose(const CNDKServerSocket& socket) {
    long id = 0;
    m_userManager.RemoveUserBySocket(socket, id);
    // If id is still 0, no user was removed, so nothing is reported.
    if (id != 0) OnUserLeft(id, UserClosed);
}

}  // namespace NDKSCOCK
