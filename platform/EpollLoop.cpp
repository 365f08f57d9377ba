/*
 * Implements EventLoop on epoll. Every watch and timer gets an id from m_nextId, which epoll hands
 * back in its event data and which finds a shared Source in m_sources; id 0 marks the wake eventfd
 * and the all-ones id the lazy timers' backstop. RunOnce waits, dispatches each event by id, then
 * runs the lazy timers that are due. Post queues functions under a mutex and writes the eventfd so
 * that RunPosted runs them on the loop thread. Quit counts requests so that nested Run and
 * RunUntil calls end at the right level.
 */
#include "platform/EpollLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

// A watch uses fd and io; a timer uses timerFd and timer, and its fd is a copy of timerFd's
// descriptor.
struct EpollLoop::Source {
    int fd = -1;
    bool isTimer = false;
    UniqueFd timerFd;  // owned only by timers
    IoCallback io;
    std::function<void()> timer;
};

namespace {

constexpr std::uint64_t kWakeId = 0;
// m_nextId starts at 1 and only counts up, so neither reserved id is handed to a source.
constexpr std::uint64_t kBackstopId = ~std::uint64_t{0};

unsigned ToEpoll(unsigned events) {
    unsigned e = 0;
    // EPOLLRDHUP is asked for with reading so that a half-closed peer is reported as kHangUp.
    if (events & EventLoop::kReadable) e |= EPOLLIN | EPOLLRDHUP;
    if (events & EventLoop::kWritable) e |= EPOLLOUT;
    return e;
}

unsigned FromEpoll(unsigned e) {
    unsigned events = 0;
    if (e & (EPOLLIN | EPOLLRDHUP)) events |= EventLoop::kReadable;
    if (e & EPOLLRDHUP) events |= EventLoop::kHangUp;
    if (e & EPOLLOUT) events |= EventLoop::kWritable;
    // epoll reports EPOLLERR and EPOLLHUP whether or not they were asked for; both become kError.
    if (e & (EPOLLERR | EPOLLHUP)) events |= EventLoop::kError;
    return events;
}

// Reads errno, so it must be called right after the call that failed.
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

EpollLoop::EpollLoop()
    : m_epoll(::epoll_create1(EPOLL_CLOEXEC)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_epoll.Valid() || !m_wake.Valid()) Fail("event loop");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeId;
    if (::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, m_wake.Get(), &ev) != 0) Fail("event loop");
}

EpollLoop::~EpollLoop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_postMutex);
        dropped.swap(m_posted);
    }
    // 'dropped' is destroyed here, outside the lock: a queued cross-thread send releases its
    // sender.
}

EventLoop::WatchId EpollLoop::Watch(int fd, unsigned events, IoCallback callback) {
    auto source = std::make_shared<Source>();
    source->fd = fd;
    source->io = std::move(callback);
    // When epoll_ctl fails, Fail throws before the source is stored, and the id is never used.
    const std::uint64_t id = m_nextId++;
    epoll_event ev{};
    ev.events = ToEpoll(events);
    ev.data.u64 = id;
    if (::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd, &ev) != 0) Fail("epoll add");
    m_sources.emplace(id, std::move(source));
    return id;
}

void EpollLoop::ModifyWatch(WatchId id, unsigned events) {
    auto it = m_sources.find(id);
    // A timer id is ignored here and in Unwatch, so a timer's descriptor cannot be changed through
    // a watch call.
    if (it == m_sources.end() || it->second->isTimer) return;
    epoll_event ev{};
    ev.events = ToEpoll(events);
    ev.data.u64 = id;
    ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_MOD, it->second->fd, &ev);
}

void EpollLoop::Unwatch(WatchId id) {
    auto it = m_sources.find(id);
    if (it == m_sources.end() || it->second->isTimer) return;
    // The descriptor may already be closed by its owner; epoll then forgot it by itself.
    ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, it->second->fd, nullptr);
    // Dispatch holds its own copy of the Source, so a callback that unwatches itself is not
    // destroyed while it runs.
    m_sources.erase(it);
}

EventLoop::TimerId EpollLoop::AddTimer(std::chrono::milliseconds period,
                                       std::function<void()> callback) {
    auto source = std::make_shared<Source>();
    source->isTimer = true;
    source->timer = std::move(callback);
    const std::uint64_t id = m_nextId++;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    // Taking a spare avoids a new descriptor; only its epoll data needs the new id.
    if (!m_spareTimers.empty()) {
        // A spare is still in the epoll set under its old id, disarmed: only the id changes.
        source->timerFd = std::move(m_spareTimers.back());
        m_spareTimers.pop_back();
        if (::epoll_ctl(m_epoll.Get(), EPOLL_CTL_MOD, source->timerFd.Get(), &ev) != 0) {
            Fail("epoll mod");
        }
    } else {
        source->timerFd.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
        if (!source->timerFd.Valid()) Fail("timerfd");
        if (::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, source->timerFd.Get(), &ev) != 0) {
            Fail("epoll add");
        }
    }
    source->fd = source->timerFd.Get();
    // A zero it_value would disarm the timerfd, so the period is at least 1 ms. Example: 1500 ms
    // gives 1 s and 500000000 ns, and it_value equals it_interval, so the first expiry is one
    // period away.
    const long long ms = std::max<long long>(1, period.count());
    itimerspec interval{};
    interval.it_interval.tv_sec = ms / 1000;
    interval.it_interval.tv_nsec = (ms % 1000) * 1000000;
    interval.it_value = interval.it_interval;
    if (::timerfd_settime(source->fd, 0, &interval, nullptr) != 0) Fail("timerfd");
    m_sources.emplace(id, std::move(source));
    return id;
}

EventLoop::TimerId EpollLoop::AddLazyTimer(std::chrono::milliseconds period,
                                           std::chrono::milliseconds late,
                                           std::function<void()> callback) {
    // The backstop is made once, with the first lazy timer; when its registration fails it is
    // reset so that the next call tries again.
    if (!m_backstop.Valid()) {
        m_backstop.Reset(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
        if (!m_backstop.Valid()) Fail("timerfd");
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kBackstopId;
        if (::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, m_backstop.Get(), &ev) != 0) {
            m_backstop.Reset();
            Fail("epoll add");
        }
    }
    const std::uint64_t id = m_nextId++;
    // Lazy timer ids come from the same counter as sources, so RemoveTimer can try the lazy timers
    // first without mixing up the two.
    m_lazyTimers.Add(id, DueTimers::Clock::now(), period, late, std::move(callback));
    ArmBackstop();
    return id;
}

void EpollLoop::ArmBackstop() {
    const auto at = m_lazyTimers.Backstop();
    if (at == m_backstopAt) return;  // most wake-ups change nothing: no system call
    itimerspec value{};
    if (at) {
        // steady_clock is CLOCK_MONOTONIC; an absolute time cannot fire early.
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at->time_since_epoch()).count();
        value.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        value.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        // An all-zero it_value disarms even with TFD_TIMER_ABSTIME, so a time of exactly zero is
        // moved to 1 ns. Without lazy timers the value stays zero and the backstop is disarmed.
        if (value.it_value.tv_sec == 0 && value.it_value.tv_nsec == 0) value.it_value.tv_nsec = 1;
    }
    if (::timerfd_settime(m_backstop.Get(), TFD_TIMER_ABSTIME, &value, nullptr) != 0) {
        Fail("timerfd");
    }
    m_backstopAt = at;
}

void EpollLoop::RunLazyTimers() {
    if (m_lazyTimers.Empty()) return;
    // Running moves due times forward, so the backstop is armed again afterwards.
    m_lazyTimers.RunDue(DueTimers::Clock::now());
    ArmBackstop();
}

void EpollLoop::RemoveTimer(TimerId id) {
    if (m_lazyTimers.Remove(id)) {
        ArmBackstop();
        return;
    }
    auto it = m_sources.find(id);
    if (it == m_sources.end() || !it->second->isTimer) return;
    Source& source = *it->second;
    // Short timers come and go many times a second (a decoding window, a retry); keeping a
    // few descriptors spare saves creating, registering and closing one each time. Disarming
    // also clears expirations not yet read, and an event already reported for the old id
    // finds no source.
    const itimerspec disarmed{};
    // At most kSpareTimers (4) are kept; when there are already four, or disarming fails, the
    // descriptor leaves the epoll set and goes with its Source.
    if (m_spareTimers.size() < kSpareTimers &&
        ::timerfd_settime(source.fd, 0, &disarmed, nullptr) == 0) {
        m_spareTimers.push_back(std::move(source.timerFd));
    } else {
        ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, source.fd, nullptr);
    }
    m_sources.erase(it);
}

void EpollLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back(std::move(fn));
    }
    // Each write adds one to the eventfd counter, which makes it readable until RunPosted reads
    // it.
    const std::uint64_t one = 1;
    // A full eventfd counter still wakes the loop, so a failed write loses nothing.
    [[maybe_unused]] ssize_t n = ::write(m_wake.Get(), &one, sizeof one);
}

void EpollLoop::RunPosted() {
    std::uint64_t count = 0;
    // The counter is read before the queue is taken: a Post that comes after the swap writes again
    // and wakes the loop again, so its function is not left waiting.
    [[maybe_unused]] ssize_t n = ::read(m_wake.Get(), &count, sizeof count);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_postMutex);
        batch.swap(m_posted);
    }
    while (!batch.empty()) {
        auto fn = std::move(batch.front());
        batch.pop_front();
        fn();
        // Example: a batch of a, b, c in which a calls Quit puts c and then b at the front, so the
        // queue becomes b, c and then whatever was posted meanwhile.
        if (m_quitRequests > 0 && !batch.empty()) {
            // Keep the rest, in order, for whoever runs the loop next.
            std::lock_guard lock(m_postMutex);
            for (auto it = batch.rbegin(); it != batch.rend(); ++it)
                m_posted.push_front(std::move(*it));
            const std::uint64_t one = 1;
            n = ::write(m_wake.Get(), &one, sizeof one);
            return;
        }
    }
}

void EpollLoop::Dispatch(std::uint64_t id, unsigned epollEvents) {
    auto it = m_sources.find(id);
    if (it == m_sources.end()) return;  // removed by an earlier callback of this round
    std::shared_ptr<Source> source = it->second;
    if (source->isTimer) {
        std::uint64_t expirations = 0;
        // A disarmed timerfd or one with no expiry pending fails the non-blocking read, and the
        // callback is not run.
        if (::read(source->fd, &expirations, sizeof expirations) <= 0) return;
        source->timer();
    } else {
        source->io(FromEpoll(epollEvents));
    }
}

void EpollLoop::RunOnce(int timeoutMs) {
    // Up to 64 events are taken per wake-up; descriptors still ready are reported again by the
    // next wait, since watches are level-triggered.
    epoll_event events[64];
    const int n = ::epoll_wait(m_epoll.Get(), events, 64, timeoutMs);
    if (n < 0) {
        // A signal ends the wait early; the loop simply calls again, and the lazy timers wait for
        // the next wake-up.
        if (errno == EINTR) return;
        Fail("epoll_wait");
    }
    for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == kWakeId) {
            RunPosted();
        } else if (events[i].data.u64 == kBackstopId) {
            std::uint64_t expirations = 0;
            // Only clears the backstop; its lazy timers run below, as after any other wake-up.
            [[maybe_unused]] ssize_t r = ::read(m_backstop.Get(), &expirations, sizeof expirations);
        } else {
            Dispatch(events[i].data.u64, events[i].events);
        }
        // Events not yet handled in this round are left to level-triggered reporting for whoever
        // runs the loop next.
        if (m_quitRequests > 0) return;
    }
    // After this wake-up's own work: a check that is due rides along with it.
    RunLazyTimers();
}

void EpollLoop::Run() {
    while (m_quitRequests == 0) RunOnce(-1);
    // Each Run uses up one request: a Quit inside a nested Run ends only that Run and leaves the
    // count at zero for the outer one.
    --m_quitRequests;
}

void EpollLoop::Quit() {
    if (IsInLoopThread()) {
        ++m_quitRequests;
    } else {
        // From another thread the increment is posted, so m_quitRequests is only changed on the
        // loop thread.
        Post([this] { ++m_quitRequests; });
    }
}

bool EpollLoop::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return pred();
        const int saved = m_quitRequests;
        // Each wait lasts at most 50 ms so pred is checked again even without events; example: 120
        // ms left gives waits of 50, 50 and 20.
        RunOnce(static_cast<int>(std::min<long long>(left.count(), 50)));
        if (m_quitRequests > saved) {
            return pred();  // a Quit() meant for an outer Run(); leave it pending
        }
    }
    return true;
}

}  // namespace platform
