/*
 * Connects the TCP server to the dialog: user chunks, joins and leaves become messages sent to
 * m_hNotifyWnd, and outgoing bytes are cut into pieces that are broadcast to every user.
 */
#include "channels/Communicate_Net_Server.h"

#include "platform/MessageTarget.h"

CCommunicate_Net_Server::CCommunicate_Net_Server() = default;

CCommunicate_Net_Server::~CCommunicate_Net_Server() {
    StopServer();
}

BOOL CCommunicate_Net_Server::SendBytes(const BYTE* pData, int nLength) {
    BOOL result = TRUE;
    // Unlike the client, it goes on after a failed piece: BroadcastBuffer removes only the users
    // that failed, and the remaining users still need the rest of the bytes.
    const bool valid = NDKSCOCK::ForEachPiece(pData, nLength, [&](const auto& message) {
        if (!BroadcastBuffer(message)) result = FALSE;
        return true;
    });
    return valid ? result : FALSE;
}

// Every connection that the user limit lets through is accepted.
BOOL CCommunicate_Net_Server::OnAdmitUser() {
    return TRUE;
}

void CCommunicate_Net_Server::OnUserJoined(long /*lUserId*/) {
    platform::SendMessage(m_hNotifyWnd, WM_CHANNEL_EVENT, CHANNEL_EVENT_USER_JOINED, 1);
}

void CCommunicate_Net_Server::OnUserData(long /*lUserId*/, NDKSCOCK::CNDKMessage& message,
                                         std::string /*strAddress*/, long /*lPosition*/) {
    // The data pointer is valid only during this synchronous call; the address and position are
    // not passed on.
    platform::SendMessage(m_hNotifyWnd, WM_CHANNEL_DATA, reinterpret_cast<WPARAM>(message.m_byData),
                          message.m_nLength);
}

void CCommunicate_Net_Server::OnUserLeft(long /*lUserId*/, int /*nReason*/) {
    platform::SendMessage(m_hNotifyWnd, WM_CHANNEL_EVENT, CHANNEL_EVENT_USER_LEFT, 1);
}
