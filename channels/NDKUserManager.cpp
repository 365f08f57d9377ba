#include "channels/NDKUserManager.h"

#include <algorithm>

#include "channels/NDKServerSocket.h"

namespace NDKSCOCK {

CNDKUserManager::CNDKUserManager() = default;

CNDKUserManager::~CNDKUserManager() {
    RemoveAllUsers();
}

long CNDKUserManager::AddUser(std::unique_ptr<CNDKServerSocket> pSocket) {
    Entry entry;
    entry.user.m_lUserId = ++m_lLastUserId;
    entry.user.m_pSocket = pSocket.get();
    if (pSocket) entry.user.m_strAddress = pSocket->GetPeerAddress();
    entry.socket = std::move(pSocket);
    m_users.push_back(std::move(entry));
    return m_lLastUserId;
}

void CNDKUserManager::RemoveSocket(Entry& entry) {
    if (!entry.socket) return;
    // The peer reads the end of the stream before the descriptor goes.
    entry.socket->ShutdownSend();
    entry.socket.reset();
    entry.user.m_pSocket = nullptr;
}

BOOL CNDKUserManager::RemoveUser(long lUserId) {
    auto it = std::find_if(m_users.begin(), m_users.end(),
                           [lUserId](const Entry& e) { return e.user.m_lUserId == lUserId; });
    if (it == m_users.end()) return FALSE;
    // Unlinked first: destroying the socket must find the list already consistent.
    std::list<Entry> removed;
    removed.splice(removed.end(), m_users, it);
    RemoveSocket(removed.front());
    return TRUE;
}

BOOL CNDKUserManager::RemoveUserBySocket(const CNDKServerSocket& socket, long& lUserId) {
    lUserId = FindUserBySocket(socket).m_lUserId;
    if (lUserId != 0) RemoveUser(lUserId);
    return TRUE;
}

void CNDKUserManager::RemoveAllUsers() {
    std::list<Entry> removed;
    removed.swap(m_users);
    for (Entry& entry : removed) RemoveSocket(entry);
}

void CNDKUserManager::HoldReceive(bool hold) {
    for (Entry& entry : m_users) {
        if (entry.socket) entry.socket->HoldReceive(hold);
    }
}

BOOL CNDKUserManager::BroadcastBuffer(const CNDKMessage& message, std::list<long>& failedIds) {
    for (const Entry& entry : m_users) {
        const bool sent =
            entry.socket && (entry.socket->Send(message.m_byData, message.m_nLength) != -1 ||
                             platform::AsyncSocket::IsWouldBlock(entry.socket->GetLastError()));
        if (!sent) failedIds.push_back(entry.user.m_lUserId);
    }
    // Removed only after the walk, so every user got its turn.
    for (const long id : failedIds) RemoveUser(id);
    return failedIds.empty();
}

BOOL CNDKUserManager::ReceiveFromUser(CNDKServerSocket& socket, int nErrorCode, long& lUserId,
                                      CNDKMessage& message, std::string& strAddress,
                                      long& lPosition) {
    const CNDKUser user = FindUserBySocket(socket);
    lUserId = user.m_lUserId;
    strAddress = user.m_strAddress;
    lPosition = user.m_lPosition;
    if (nErrorCode != 0 || user.m_lUserId == 0) return FALSE;
    message.m_nLength = socket.Receive(message.m_byData, NDK_BUFFER_SIZE);
    return message.m_nLength >= 0 || platform::AsyncSocket::IsWouldBlock(socket.GetLastError());
}

CNDKUser CNDKUserManager::FindUserBySocket(const CNDKServerSocket& socket) const {
    long position = 0;
    for (const Entry& entry : m_users) {
        ++position;
        if (entry.socket.get() == &socket) {
            CNDKUser found = entry.user;
            found.m_lPosition = position;
            return found;
        }
    }
    return CNDKUser();
}

CNDKUser CNDKUserManager::FindUserById(long lUserId) const {
    for (const Entry& entry : m_users) {
        if (entry.user.m_lUserId == lUserId) return entry.user;
    }
    return CNDKUser();
}

int CNDKUserManager::GetUserCount() const {
    return static_cast<int>(m_users.size());
}

}  // namespace NDKSCOCK
