#pragma once
// The event loop interface: what the code above platform/ may ask of a thread's loop.
// Two back-ends: EpollLoop (service, tests) and the Qt loop in gui/.
// A loop belongs to the thread that constructed it; only Post() and Wake-ups from
// Post() may be called from other threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

class EventLoop {
  public:
    // kHangUp: the peer has ended its sending direction; bytes sent before that end may
    // still wait to be read. It comes with kReadable.
    enum IoEvents : unsigned { kReadable = 1, kWritable = 2, kError = 4, kHangUp = 8 };
    using WatchId = std::uint64_t;
    using TimerId = std::uint64_t;
    using IoCallback = std::function<void(unsigned events)>;

    EventLoop();
    virtual ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The loop constructed on the calling thread, or null.
    static EventLoop* Current();

    bool IsInLoopThread() const { return std::this_thread::get_id() == m_thread; }

    // Descriptor watches (level-triggered). kError is reported with hang-ups and errors
    // whatever was asked for; kHangUp with a watch for kReadable. The callback may unwatch
    // itself.
    virtual WatchId Watch(int fd, unsigned events, IoCallback callback) = 0;
    virtual void ModifyWatch(WatchId id, unsigned events) = 0;
    virtual void Unwatch(WatchId id) = 0;

    // Periodic timers; the first expiry is one period from now.
    virtual TimerId AddTimer(std::chrono::milliseconds period, std::function<void()> callback) = 0;
    virtual void RemoveTimer(TimerId id) = 0;
    // A periodic timer for checks that need not wake the loop on time: it runs at the loop's
    // first wake-up at or after its due time, and the loop wakes for it by itself at most
    // 'late' after that time; never before it. Removed with RemoveTimer. A back-end without
    // its own runs it as a plain timer, on time.
    virtual TimerId AddLazyTimer(std::chrono::milliseconds period,
                                 std::chrono::milliseconds /*late*/,
                                 std::function<void()> callback) {
        return AddTimer(period, std::move(callback));
    }

    // Thread-safe: runs fn on the loop's thread, in posting order. A function still
    // queued when the loop is destroyed is destroyed without running.
    virtual void Post(std::function<void()> fn) = 0;

    // Runs until Quit(). Runs may nest (a modal wait); Quit() ends the innermost.
    virtual void Run() = 0;
    virtual void Quit() = 0;

    // Handles events until pred() holds or the timeout passes; returns pred().
    // For modal waits in tests and the service; never used to sleep on the window thread.
    virtual bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) = 0;

  private:
    std::thread::id m_thread;
    EventLoop* m_previous = nullptr;
};

}  // namespace platform
