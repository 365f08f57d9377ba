#pragma once
// The record of one server user, passed by value: lookups return copies. The socket it
// points to belongs to the CNDKUserManager and lives until the user is removed.
#include <string>

namespace NDKSCOCK {

class CNDKServerSocket;

class CNDKUser {
  public:
    CNDKUser() = default;
    CNDKUser(const CNDKUser&) = default;
    CNDKUser& operator=(const CNDKUser&) = default;
    virtual ~CNDKUser() = default;

    long m_lPosition = 0;  // 1-based place in the list; filled in by FindUserBySocket only
    long m_lUserId = 0;    // 1 or more; 0 in an empty record
    CNDKServerSocket* m_pSocket = nullptr;
    std::string m_strAddress;  // the peer's dotted IPv4 address, or empty
};

}  // namespace NDKSCOCK
