#pragma once
// The TCP server input for the dialog: chunks become WM_CHANNEL_DATA, users joining and
// leaving WM_CHANNEL_EVENT codes 3 and 2, all sent (not posted) to m_hNotifyWnd. Lives and
// is called on the dialog's thread.
#include <string>

#include "channels/NDKServer.h"
#include "common/WindowMessages.h"

class CCommunicate_Net_Server : public NDKSCOCK::CNDKServer {
  public:
    CCommunicate_Net_Server();
    ~CCommunicate_Net_Server() override;  // StopServer: users dropped without reports

    // Sends the bytes in order to every user, in pieces of at most NDK_BUFFER_SIZE; the users
    // a piece fails for are dropped (and reported), the others get the rest. FALSE when any
    // piece failed for any user.
    BOOL SendBytes(const BYTE* pData, int nLength);

    HWND m_hNotifyWnd = 0;  // set by the owner before every StartServer

  protected:
    BOOL OnAdmitUser() override;
    void OnUserJoined(long lUserId) override;
    void OnUserData(long lUserId, NDKSCOCK::CNDKMessage& message, std::string strAddress,
                    long lPosition) override;
    void OnUserLeft(long lUserId, int nReason) override;
};
