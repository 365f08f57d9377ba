#pragma once
// SIGINT and SIGTERM as events of the loop: the signals are blocked for the process and
// read from a signalfd that the loop watches, so the handler runs on the loop's thread
// like any other event and may do anything a handler may.
//
// Block() must run before the first thread starts (threads inherit the blocked set, and a
// thread that had the signals unblocked would be killed by them instead).
#include <functional>

#include "platform/EventLoop.h"
#include "platform/UniqueFd.h"

namespace service {

class SignalWatcher {
  public:
    // Blocks SIGINT and SIGTERM for the calling thread and the threads it starts later.
    // False (errno set) when the mask cannot be changed.
    static bool Block();

    // Watches the blocked signals on loop (its thread only) until destruction. Throws
    // std::runtime_error when the signalfd cannot be created.
    SignalWatcher(platform::EventLoop& loop, std::function<void(int signo)> onSignal);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

  private:
    void ReadSignals();

    platform::EventLoop& m_loop;
    std::function<void(int)> m_onSignal;
    platform::UniqueFd m_fd;
    platform::EventLoop::WatchId m_watch = 0;
};

}  // namespace service
