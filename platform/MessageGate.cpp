#include "platform/MessageGate.h"

namespace platform {

namespace {

// The gate's only message; wParam points at a Forward on the sender's stack, which stays
// valid because the sender waits for the answer (or for the gate's end, when it is not read).
constexpr UINT kForwardMessage = WM_USER + 0x7F01;

struct Forward {
    HWND hWnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

}  // namespace

MessageGate::MessageGate(EventLoop* loop) : m_target(loop) {
    m_target.OnMessage(kForwardMessage, [](WPARAM wParam, LPARAM) {
        const auto* forward = reinterpret_cast<const Forward*>(wParam);
        return SendMessage(forward->hWnd, forward->msg, forward->wParam, forward->lParam);
    });
}

LRESULT MessageGate::Send(HWND hGate, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const Forward forward{hWnd, msg, wParam, lParam};
    return SendMessage(hGate, kForwardMessage, reinterpret_cast<WPARAM>(&forward), 0);
}

}  // namespace platform
