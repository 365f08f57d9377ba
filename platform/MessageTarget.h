#pragma once
// A message target: the stand-in for a window that receives messages. It lives on the
// thread of its event loop (its home thread) and is named by a handle (HWND) that stays
// safe to use after the target is gone: messages to a gone target are dropped and return 0.
//
// SendMessage from the home thread is a direct, re-entrant call. From another thread it
// queues the call to the home thread and blocks the sender until the handler has
// returned, or until the target is destroyed (then it returns 0 at once).
#include <functional>
#include <map>
#include <memory>

#include "common/WindowMessages.h"
#include "platform/EventLoop.h"

namespace platform {

class MessageTarget {
  public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    // Binds to the given loop, or to the calling thread's loop when none is given.
    explicit MessageTarget(EventLoop* loop = nullptr);
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    EventLoop& Loop() const { return *m_loop; }

    // The message table: one handler per message number (a later one replaces it).
    void OnMessage(UINT msg, Handler handler);
    // The handler of a message number, or an empty one; lets an observer wrap it.
    Handler GetMessageHandler(UINT msg) const;

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // A periodic timer per id, delivering WM_TIMER (wParam = id) on the home thread.
    // Setting an existing id restarts it with the new period. With lateMs, a tick comes at
    // the loop's first wake-up after it is due, and at most lateMs after it when nothing
    // else wakes the loop (EventLoop::AddLazyTimer): for checks that need not wake a station.
    void SetTimer(WPARAM id, unsigned periodMs, unsigned lateMs = 0);
    void KillTimer(WPARAM id);

  protected:
    // Dispatches through the message table; messages without a handler return 0.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  public:
    struct Core;  // shared with queued calls and the handle registry

  private:
    std::shared_ptr<Core> m_core;
    EventLoop* m_loop;
    HWND m_hWnd;
    std::map<UINT, Handler> m_handlers;
    std::map<WPARAM, EventLoop::TimerId> m_timers;
};

// Free forms that take a handle, for code that keeps only the handle (the channels,
// the uplink). Safe from any thread, and safe when the target is gone.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsWindow(HWND hWnd);

}  // namespace platform
