#pragma once
// The uplink's hidden notification window. On its thread (the window thread) it receives
// WM_UPLINK_SOCKET (wParam: socket, lParam: one of the codes below) from the uplink's socket
// watch and its connect thread, and WM_UPLINK_SENDFAIL (wParam: socket, lParam: 1) and
// WM_UPLINK_DRAINED (wParam: socket) from the send thread, and hands them to its uplink. The
// handlers return 0 and do nothing while m_pOwner is null. Owned by its uplink.
#include "common/WindowMessages.h"
#include "platform/MessageTarget.h"

class CStaticReferenceStation_Client;

namespace uplink {

// Socket notification codes (lParam of WM_UPLINK_SOCKET).
inline constexpr LPARAM FD_READ = 1;                     // data can be read
inline constexpr LPARAM FD_CONNECT = 16;                 // the connection is established
inline constexpr LPARAM FD_CLOSE = 32;                   // the caster closed the connection
inline constexpr LPARAM UPLINK_CONNECTED = 0x1001;       // connect thread: socket connected
inline constexpr LPARAM UPLINK_CONNECT_FAILED = 0x1002;  // connect thread: attempt failed
// Connect thread: the name did not resolve; the attempt ends without a word and the socket
// is kept for the next one.
inline constexpr LPARAM UPLINK_LOOKUP_FAILED = 0x1003;
// Connect thread: connected, but the TLS handshake failed; the socket tells why.
inline constexpr LPARAM UPLINK_TLS_FAILED = 0x1004;

}  // namespace uplink

class CStaticReferenceStation_Client_Wnd : public platform::MessageTarget {
  public:
    explicit CStaticReferenceStation_Client_Wnd(platform::EventLoop* loop = nullptr);

    CStaticReferenceStation_Client* m_pOwner = nullptr;

  private:
    LRESULT OnSocketNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnSendFailed(WPARAM wParam, LPARAM lParam);
};
