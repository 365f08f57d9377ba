/*
 * Keeps a per-thread pointer to the loop made last on that thread; a loop that is destroyed while
 * current puts back the one it displaced.
 */
#include "platform/EventLoop.h"

namespace platform {

namespace {
thread_local EventLoop* t_current = nullptr;
}

EventLoop::EventLoop() : m_thread(std::this_thread::get_id()), m_previous(t_current) {
    t_current = this;
}

EventLoop::~EventLoop() {
    if (t_current == this) t_current = m_previous;
}

EventLoop* EventLoop::Current() { return t_current; }

}  // namespace platform
