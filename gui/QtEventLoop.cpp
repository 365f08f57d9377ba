#include "gui/QtEventLoop.h"

#include <poll.h>

#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace gui {

namespace {

// A notifier or timer that is dropped while its own signal may be running: switched off
// at once, deleted by Qt later (or with the loop's context object, whichever comes first).
struct DeleteLater {
    void operator()(QObject* object) const {
        if (auto* notifier = qobject_cast<QSocketNotifier*>(object)) notifier->setEnabled(false);
        if (auto* timer = qobject_cast<QTimer*>(object)) timer->stop();
        object->deleteLater();
    }
};
template <class T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;

// What the descriptor reports right now, in the loop's terms. Qt's notifiers say only
// "read side" or "write side"; poll tells the hang-ups and errors the interface promises.
unsigned CurrentEvents(int fd, unsigned wanted) {
    pollfd p{};
    p.fd = fd;
    if (wanted & platform::EventLoop::kReadable) p.events |= POLLIN | POLLRDHUP;
    if (wanted & platform::EventLoop::kWritable) p.events |= POLLOUT;
    if (::poll(&p, 1, 0) <= 0) return 0;
    unsigned events = 0;
    if (p.revents & (POLLIN | POLLRDHUP)) events |= platform::EventLoop::kReadable;
    if (p.revents & POLLRDHUP) events |= platform::EventLoop::kHangUp;
    if (p.revents & POLLOUT) events |= platform::EventLoop::kWritable;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) events |= platform::EventLoop::kError;
    return events;
}

}  // namespace

struct QtEventLoop::WatchEntry {
    int fd = -1;
    unsigned events = 0;
    IoCallback callback;
    LaterPtr<QSocketNotifier> read;
    LaterPtr<QSocketNotifier> write;
};

struct QtEventLoop::TimerEntry {
    std::function<void()> callback;
    LaterPtr<QTimer> timer;
};

QtEventLoop::QtEventLoop() : m_context(std::make_unique<QObject>()) {}

QtEventLoop::~QtEventLoop() {
    // Entries first (they only schedule their Qt objects' deletion), then the context,
    // which deletes those objects and drops the functions still queued for it.
    m_watches.clear();
    m_timers.clear();
    m_context.reset();
}

platform::EventLoop::WatchId QtEventLoop::Watch(int fd, unsigned events, IoCallback callback) {
    auto watch = std::make_shared<WatchEntry>();
    watch->fd = fd;
    watch->callback = std::move(callback);
    watch->read.reset(new QSocketNotifier(fd, QSocketNotifier::Read, m_context.get()));
    watch->write.reset(new QSocketNotifier(fd, QSocketNotifier::Write, m_context.get()));
    std::weak_ptr<WatchEntry> weak = watch;
    QObject::connect(watch->read.get(), &QSocketNotifier::activated, m_context.get(), [this, weak] {
        if (auto w = weak.lock()) OnNotifier(w, true);
    });
    QObject::connect(watch->write.get(), &QSocketNotifier::activated, m_context.get(),
                     [this, weak] {
                         if (auto w = weak.lock()) OnNotifier(w, false);
                     });
    ApplyWatchEvents(*watch, events);
    const WatchId id = m_nextId++;
    m_watches.emplace(id, std::move(watch));
    return id;
}

void QtEventLoop::ApplyWatchEvents(WatchEntry& watch, unsigned events) {
    watch.events = events;
    watch.read->setEnabled((events & kReadable) != 0);
    watch.write->setEnabled((events & kWritable) != 0);
}

void QtEventLoop::OnNotifier(const std::shared_ptr<WatchEntry>& watch, bool readSide) {
    unsigned events = CurrentEvents(watch->fd, watch->events);
    // Each side reports its own readiness; an error goes with the read side when it is
    // watched, so one hang-up is not told twice in one round.
    if (readSide) {
        events &= kReadable | kHangUp | kError;
    } else {
        events &= kWritable | ((watch->events & kReadable) ? 0u : unsigned{kError});
    }
    if (events == 0) return;  // already consumed by an earlier callback of this round
    const IoCallback callback = watch->callback;  // the callback may unwatch itself
    callback(events);
}

void QtEventLoop::ModifyWatch(WatchId id, unsigned events) {
    auto it = m_watches.find(id);
    if (it != m_watches.end()) ApplyWatchEvents(*it->second, events);
}

void QtEventLoop::Unwatch(WatchId id) {
    m_watches.erase(id);
}

platform::EventLoop::TimerId QtEventLoop::AddTimer(std::chrono::milliseconds period,
                                                   std::function<void()> callback) {
    auto entry = std::make_shared<TimerEntry>();
    entry->callback = std::move(callback);
    entry->timer.reset(new QTimer(m_context.get()));
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->timer->setInterval(
        std::max<std::chrono::milliseconds>(period, std::chrono::milliseconds(1)));
    std::weak_ptr<TimerEntry> weak = entry;
    QObject::connect(entry->timer.get(), &QTimer::timeout, m_context.get(), [weak] {
        if (auto e = weak.lock()) {
            const auto callback = e->callback;  // the callback may remove its timer
            callback();
        }
    });
    entry->timer->start();
    const TimerId id = m_nextId++;
    m_timers.emplace(id, std::move(entry));
    return id;
}

void QtEventLoop::RemoveTimer(TimerId id) {
    m_timers.erase(id);
}

void QtEventLoop::Post(std::function<void()> fn) {
    // Queued calls to one receiver are delivered in posting order on its thread.
    QMetaObject::invokeMethod(m_context.get(), std::move(fn), Qt::QueuedConnection);
}

void QtEventLoop::Run() {
    if (m_pendingQuits > 0) {
        --m_pendingQuits;
        return;
    }
    QEventLoop loop;
    m_frames.push_back(Frame{&loop});
    loop.exec(QEventLoop::AllEvents);
    m_frames.pop_back();
    DeliverPendingQuit();
}

void QtEventLoop::Quit() {
    if (!IsInLoopThread()) {
        Post([this] { Quit(); });
        return;
    }
    if (!m_frames.empty() && m_frames.back().loop) {
        m_frames.back().loop->exit();
    } else {
        ++m_pendingQuits;  // for the Run() that is next in line (see RunUntil)
    }
}

// A quit that arrived inside a RunUntil() was meant for the Run() around it.
void QtEventLoop::DeliverPendingQuit() {
    if (m_pendingQuits > 0 && !m_frames.empty() && m_frames.back().loop) {
        --m_pendingQuits;
        m_frames.back().loop->exit();
    }
}

bool QtEventLoop::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // Conditions set by other threads post nothing; a short tick re-checks them.
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(std::chrono::milliseconds(std::clamp<long long>(timeout.count(), 1, 20)));
    tick.start();
    m_frames.push_back(Frame{});
    const int quitsBefore = m_pendingQuits;
    QEventLoop loop;
    bool result = pred();
    while (!result && Clock::now() < deadline && m_pendingQuits <= quitsBefore) {
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        result = pred();
    }
    m_frames.pop_back();
    DeliverPendingQuit();
    return result;
}

}  // namespace gui
