#pragma once
// EventLoop back-end on epoll, eventfd and timerfd: the loop of the service and the tests.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DueTimers.h"
#include "platform/EventLoop.h"
#include "platform/UniqueFd.h"

namespace platform {

class EpollLoop final : public EventLoop {
  public:
    EpollLoop();
    ~EpollLoop() override;

    WatchId Watch(int fd, unsigned events, IoCallback callback) override;
    void ModifyWatch(WatchId id, unsigned events) override;
    void Unwatch(WatchId id) override;
    TimerId AddTimer(std::chrono::milliseconds period, std::function<void()> callback) override;
    void RemoveTimer(TimerId id) override;
    // One timerfd is the backstop of every lazy timer: the loop wakes for them only when
    // nothing else has woken it since they fell due.
    TimerId AddLazyTimer(std::chrono::milliseconds period, std::chrono::milliseconds late,
                         std::function<void()> callback) override;
    void Post(std::function<void()> fn) override;
    void Run() override;
    void Quit() override;
    bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) override;

  private:
    struct Source;
    void RunOnce(int timeoutMs);
    void RunPosted();
    void Dispatch(std::uint64_t id, unsigned epollEvents);
    void RunLazyTimers();
    void ArmBackstop();

    UniqueFd m_epoll;
    UniqueFd m_wake;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, std::shared_ptr<Source>> m_sources;  // watches and timers by id
    static constexpr std::size_t kSpareTimers = 4;
    std::vector<UniqueFd> m_spareTimers;  // disarmed, still in the epoll set
    DueTimers m_lazyTimers;
    UniqueFd m_backstop;  // timerfd, absolute; made with the first lazy timer
    std::optional<DueTimers::Clock::time_point> m_backstopAt;  // what it is armed for
    std::mutex m_postMutex;
    std::deque<std::function<void()>> m_posted;
    int m_quitRequests = 0;
};

}  // namespace platform
