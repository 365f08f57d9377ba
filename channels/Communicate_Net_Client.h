#pragma once
// The TCP client input for the dialog: chunks become WM_CHANNEL_DATA and the end of the
// connection WM_CHANNEL_EVENT code 1, both sent (not posted) to m_hNotifyWnd. Lives and is
// called on the dialog's thread.
#include "channels/NDKClient.h"
#include "common/WindowMessages.h"

class CCommunicate_Net_Client : public NDKSCOCK::CNDKClient {
  public:
    CCommunicate_Net_Client();
    ~CCommunicate_Net_Client() override;  // Disconnect, with its report

    // Sends the bytes in order, in pieces of at most NDK_BUFFER_SIZE; FALSE at the first
    // piece that fails (the connection is then closed and reported).
    BOOL SendBytes(const BYTE* pData, int nLength);

    HWND m_hNotifyWnd = 0;  // set by the owner before every ConnectTo

  protected:
    void OnDataReceived(NDKSCOCK::CNDKMessage& message) override;
    void OnConnectionClosed(int nReason) override;
};
