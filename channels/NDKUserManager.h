#pragma once
// The users of a CNDKServer, in the order they connected, with the sockets they own.
// Ids are 1, 2, 3, ... for the manager's whole life and never reused. Used by the server
// only, on its thread.
#include <list>
#include <memory>
#include <string>

#include "channels/NDKMessage.h"
#include "channels/NDKUser.h"

namespace NDKSCOCK {

class CNDKUserManager {
  public:
    CNDKUserManager();
    virtual ~CNDKUserManager();  // removes all users
    CNDKUserManager(const CNDKUserManager&) = delete;
    CNDKUserManager& operator=(const CNDKUserManager&) = delete;

    // Appends a user with the next id and returns the id.
    long AddUser(std::unique_ptr<CNDKServerSocket> pSocket);
    BOOL RemoveUser(long lUserId);
    // Gives the socket's user id (0 if none) and removes that user.
    BOOL RemoveUserBySocket(const CNDKServerSocket& socket, long& lUserId);
    void RemoveAllUsers();
    // Holds back (or lets go) the reads of every user's socket; see AsyncSocket::HoldReceive.
    void HoldReceive(bool hold);

    // Sends to every user in order; afterwards removes the users whose send failed and lists
    // their ids. TRUE when none failed.
    BOOL BroadcastBuffer(const CNDKMessage& message, std::list<long>& failedIds);
    // One read from the socket's user into 'message' (m_nLength -1: nothing to read yet).
    // FALSE for an error code, an unknown socket or a failed read.
    BOOL ReceiveFromUser(CNDKServerSocket& socket, int nErrorCode, long& lUserId,
                         CNDKMessage& message, std::string& strAddress, long& lPosition);

    CNDKUser FindUserBySocket(const CNDKServerSocket& socket) const;
    CNDKUser FindUserById(long lUserId) const;
    int GetUserCount() const;

  private:
    struct Entry {
        CNDKUser user;
        std::unique_ptr<CNDKServerSocket> socket;
    };
    static void RemoveSocket(Entry& entry);

    std::list<Entry> m_users;
    long m_lLastUserId = 0;
};

}  // namespace NDKSCOCK
