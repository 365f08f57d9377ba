#pragma once
// EventLoop back-end on Qt's event loop: the loop of the window thread. Construct it on the
// thread that runs Qt's loop (normally the QApplication's thread), after the application
// object. Every member but Post() (and Quit() from another thread) is for that thread only.
// Nested Run() calls are nested QEventLoops, so modal waits keep the window painting.
#include <QPointer>
#include <QtGlobal>
#include <map>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"

QT_BEGIN_NAMESPACE
class QObject;
class QEventLoop;
class QSocketNotifier;
class QTimer;
QT_END_NAMESPACE

namespace gui {

class QtEventLoop final : public platform::EventLoop {
  public:
    QtEventLoop();
    ~QtEventLoop() override;

    WatchId Watch(int fd, unsigned events, IoCallback callback) override;
    void ModifyWatch(WatchId id, unsigned events) override;
    void Unwatch(WatchId id) override;
    TimerId AddTimer(std::chrono::milliseconds period, std::function<void()> callback) override;
    void RemoveTimer(TimerId id) override;
    void Post(std::function<void()> fn) override;
    void Run() override;
    void Quit() override;
    bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) override;

  private:
    struct WatchEntry;
    struct TimerEntry;
    // One running Run() (loop set) or RunUntil() (loop null), innermost last.
    struct Frame {
        QEventLoop* loop = nullptr;
    };

    void ApplyWatchEvents(WatchEntry& watch, unsigned events);
    void OnNotifier(const std::shared_ptr<WatchEntry>& watch, bool readSide);
    void DeliverPendingQuit();

    // Declared first so it is destroyed last: it parents every notifier and timer, and
    // functions still queued for it are destroyed with it, unrun.
    std::unique_ptr<QObject> m_context;
    std::uint64_t m_nextId = 1;
    std::map<WatchId, std::shared_ptr<WatchEntry>> m_watches;
    std::map<TimerId, std::shared_ptr<TimerEntry>> m_timers;
    std::vector<Frame> m_frames;
    int m_pendingQuits = 0;  // quits that no Run() has taken yet
};

}  // namespace gui
