#pragma once
// A gate through which a worker thread sends messages to windows of the gate's thread, for
// work whose messages must stop the moment its owner says so. A send waits, like
// SendMessage, until the window has handled it. Destroying the gate drops every send that is
// still queued for the gate's thread and releases its sender at once (result 0); later sends
// through the gate's handle are dropped as well. The gate is created and destroyed on its
// home thread (the thread of its event loop); Send may be called from any thread.
#include "common/WindowMessages.h"
#include "platform/MessageTarget.h"

namespace platform {

class MessageGate {
  public:
    explicit MessageGate(EventLoop* loop = nullptr);
    MessageGate(const MessageGate&) = delete;
    MessageGate& operator=(const MessageGate&) = delete;

    // Stays safe to use after the gate is gone.
    HWND Handle() const { return m_target.GetSafeHwnd(); }

    // Sends msg to hWnd on the gate's home thread through the gate hGate; returns the
    // handler's result, or 0 when the gate was gone before the message reached the window.
    static LRESULT Send(HWND hGate, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

  private:
    MessageTarget m_target;
};

}  // namespace platform
