#include "uplink/CStaticReferenceStation_Client_Wnd.h"

#include "uplink/CStaticReferenceStation_Client.h"

CStaticReferenceStation_Client_Wnd::CStaticReferenceStation_Client_Wnd(platform::EventLoop* loop)
    : platform::MessageTarget(loop) {
    OnMessage(WM_UPLINK_SOCKET, [this](WPARAM w, LPARAM l) { return OnSocketNotify(w, l); });
    OnMessage(WM_UPLINK_SENDFAIL, [this](WPARAM w, LPARAM l) { return OnSendFailed(w, l); });
    OnMessage(WM_UPLINK_DRAINED, [this](WPARAM w, LPARAM) -> LRESULT {
        if (m_pOwner) m_pOwner->OnDrained(w);
        return 0;
    });
}

LRESULT CStaticReferenceStation_Client_Wnd::OnSocketNotify(WPARAM wParam, LPARAM lParam) {
    if (m_pOwner) m_pOwner->OnSocketNotify(wParam, lParam);
    return 0;
}

LRESULT CStaticReferenceStation_Client_Wnd::OnSendFailed(WPARAM wParam, LPARAM lParam) {
    if (m_pOwner) m_pOwner->OnSendFailed(wParam, lParam);
    return 0;
}
