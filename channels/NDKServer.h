#pragma once
// A TCP server for the input side: listens on a port and keeps each accepted connection
// as a user. Every call, and every hook, runs on the thread that owns it (the dialog's).
// Users that leave on their own are reported; users dropped by StopServer are not.
#include <memory>
#include <string>

#include "channels/NDKMessage.h"
#include "channels/NDKUserManager.h"

namespace NDKSCOCK {

class CNDKServerSocket;

enum UserLeaveReason {
    UserClosed = 0,         // the peer closed the connection
    UserSendFailed = 1,     // a broadcast to the user failed
    UserReceiveFailed = 2,  // a read from the user failed
};

class CNDKServer {
  public:
    CNDKServer();
    virtual ~CNDKServer();  // stops the server like StopServer
    CNDKServer(const CNDKServer&) = delete;
    CNDKServer& operator=(const CNDKServer&) = delete;

    // Listens on every local IPv4 address (port 0: a free port). FALSE when running already,
    // for a port outside 0..65535, or when the port cannot be bound or listened on.
    BOOL StartServer(int nPort);
    // Drops every user without a report and stops listening; always TRUE.
    BOOL StopServer();
    BOOL IsRunning() const;
    // Stops reading from every user, those that join meanwhile included, until called with
    // false: the data wait in the connections and TCP slows the senders down.
    void HoldReceive(bool hold);
    // Sends the bytes to every user; the users whose send failed are removed after the walk
    // and then reported (UserSendFailed). TRUE when every send succeeded.
    BOOL BroadcastBuffer(const CNDKMessage& message);

    int m_nMaxUsers = 0;  // most users at once; 0 means no limit

  protected:
    // Asked for each connection the user limit lets through; FALSE drops it unreported.
    virtual BOOL OnAdmitUser() = 0;
    virtual void OnUserJoined(long lUserId) = 0;
    // One chunk from a user; the message lives only for the call.
    virtual void OnUserData(long lUserId, CNDKMessage& message, std::string strAddress,
                            long lPosition) = 0;
    // The user has been removed; its socket is already gone.
    virtual void OnUserLeft(long lUserId, int nReason) = 0;

    CNDKUserManager m_userManager;
    std::unique_ptr<CNDKServerSocket> m_pListeningSocket;

  private:
    friend class CNDKServerSocket;
    bool m_receiveHeld = false;
    void ProcessAccept(int nErrorCode);
    void ProcessReceive(CNDKServerSocket& socket, int nErrorCode);
    void ProcessClose(const CNDKServerSocket& socket);
};

}  // namespace NDKSCOCK
