/*
 * Connects the TCP client to the dialog: each received chunk and the loss of the connection become
 * messages sent to m_hNotifyWnd, and outgoing bytes are cut into buffer-sized pieces for
 * SendBuffer.
 */
#include "channels/Communicate_Net_Client.h"

#include "platform/MessageTarget.h"

CCommunicate_Net_Client::CCommunicate_Net_Client() = default;

CCommunicate_Net_Client::~CCommunicate_Net_Client() {
    Disconnect();
}

BOOL CCommunicate_Net_Client::SendBytes(const BYTE* pData, int nLength) {
    BOOL result = TRUE;
    // Stops at the first piece that fails, because SendBuffer has then already closed the
    // connection.
    const bool valid = NDKSCOCK::ForEachPiece(pData, nLength, [&](const auto& message) {
        result = SendBuffer(message);
        return result == TRUE;
    });
    // A pointer and length that do not describe a byte range give FALSE without sending anything.
    return valid ? result : FALSE;
}

void CCommunicate_Net_Client::OnDataReceived(NDKSCOCK::CNDKMessage& message) {
    // wParam points into the message, which lives only for this call; because SendMessage waits,
    // the handler reads the bytes before they go away.
    platform::SendMessage(m_hNotifyWnd, WM_CHANNEL_DATA, reinterpret_cast<WPARAM>(message.m_byData),
                          message.m_nLength);
}

void CCommunicate_Net_Client::OnConnectionClosed(int /*nReason*/) {
    platform::SendMessage(m_hNotifyWnd, WM_CHANNEL_EVENT, CHANNEL_EVENT_CONNECTION_LOST, 1);
}
