#include "platform/MessageTarget.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <set>
#include <unordered_map>

namespace platform {

namespace {

// One cross-thread send: the sender waits until Complete() has been called once.
class PendingSend {
  public:
    void Complete(LRESULT result) {
        {
            std::lock_guard lock(m_mutex);
            if (m_done) return;
            m_done = true;
            m_result = result;
        }
        m_cv.notify_all();
    }
    LRESULT Wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
        return m_result;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    LRESULT m_result = 0;
};

// Completes its send with 0 when destroyed unanswered (the queued call was dropped).
struct SendGuard {
    SendGuard() = default;
    SendGuard(const SendGuard&) = delete;
    SendGuard& operator=(const SendGuard&) = delete;
    std::shared_ptr<PendingSend> send;
    ~SendGuard() {
        if (send) send->Complete(0);
    }
};

}  // namespace

struct MessageTarget::Core {
    MessageTarget* owner = nullptr;  // touched only on the home thread
    EventLoop* loop = nullptr;
    std::atomic<bool> alive{true};
    std::mutex mutex;
    std::set<std::shared_ptr<PendingSend>> pending;

    LRESULT Dispatch(UINT msg, WPARAM w, LPARAM l) {
        return alive ? owner->WindowProc(msg, w, l) : 0;
    }
};

namespace {

std::mutex g_registryMutex;
std::unordered_map<HWND, std::weak_ptr<MessageTarget::Core>>& Registry() {
    static std::unordered_map<HWND, std::weak_ptr<MessageTarget::Core>> registry;
    return registry;
}
HWND g_nextHandle = 0x10000;

std::shared_ptr<MessageTarget::Core> Lookup(HWND h) {
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(h);
    if (it == Registry().end()) return nullptr;
    auto core = it->second.lock();
    return core && core->alive ? core : nullptr;
}

LRESULT SendToCore(const std::shared_ptr<MessageTarget::Core>& core, UINT msg, WPARAM w, LPARAM l) {
    if (core->loop->IsInLoopThread()) return core->Dispatch(msg, w, l);
    auto send = std::make_shared<PendingSend>();
    {
        std::lock_guard lock(core->mutex);
        if (!core->alive) return 0;
        core->pending.insert(send);
    }
    auto guard = std::make_shared<SendGuard>();
    guard->send = send;
    std::weak_ptr<MessageTarget::Core> weak = core;
    core->loop->Post([weak, guard, msg, w, l] {
        auto c = weak.lock();
        const LRESULT result = c ? c->Dispatch(msg, w, l) : 0;
        guard->send->Complete(result);
    });
    guard.reset();
    const LRESULT result = send->Wait();
    std::lock_guard lock(core->mutex);
    core->pending.erase(send);
    return result;
}

}  // namespace

MessageTarget::MessageTarget(EventLoop* loop)
    : m_core(std::make_shared<Core>()), m_loop(loop ? loop : EventLoop::Current()) {
    assert(m_loop && "a message target needs an event loop on its thread");
    m_core->owner = this;
    m_core->loop = m_loop;
    std::lock_guard lock(g_registryMutex);
    m_hWnd = g_nextHandle++;
    Registry().emplace(m_hWnd, m_core);
}

MessageTarget::~MessageTarget() {
    for (const auto& [id, timer] : m_timers) m_loop->RemoveTimer(timer);
    {
        std::lock_guard lock(g_registryMutex);
        Registry().erase(m_hWnd);
    }
    std::set<std::shared_ptr<PendingSend>> pending;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->alive = false;
        pending.swap(m_core->pending);
    }
    for (const auto& send : pending) send->Complete(0);
}

void MessageTarget::OnMessage(UINT msg, Handler handler) {
    m_handlers[msg] = std::move(handler);
}

MessageTarget::Handler MessageTarget::GetMessageHandler(UINT msg) const {
    auto it = m_handlers.find(msg);
    return it == m_handlers.end() ? Handler() : it->second;
}

LRESULT MessageTarget::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = m_handlers.find(msg);
    if (it == m_handlers.end()) return 0;
    Handler handler = it->second;  // a handler may replace itself while it runs
    return handler(wParam, lParam);
}

LRESULT MessageTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendToCore(m_core, msg, wParam, lParam);
}

bool MessageTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return platform::PostMessage(m_hWnd, msg, wParam, lParam);
}

void MessageTarget::SetTimer(WPARAM id, unsigned periodMs, unsigned lateMs) {
    KillTimer(id);
    std::weak_ptr<Core> weak = m_core;
    auto tick = [weak, id] {
        if (auto c = weak.lock()) c->Dispatch(WM_TIMER, id, 0);
    };
    const std::chrono::milliseconds period(periodMs);
    m_timers[id] = lateMs == 0 ? m_loop->AddTimer(period, std::move(tick))
                               : m_loop->AddLazyTimer(period, std::chrono::milliseconds(lateMs),
                                                      std::move(tick));
}

void MessageTarget::KillTimer(WPARAM id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    m_loop->RemoveTimer(it->second);
    m_timers.erase(it);
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto core = Lookup(hWnd);
    return core ? SendToCore(core, msg, wParam, lParam) : 0;
}

bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto core = Lookup(hWnd);
    if (!core) return false;
    std::weak_ptr<MessageTarget::Core> weak = core;
    core->loop->Post([weak, msg, wParam, lParam] {
        if (auto c = weak.lock()) c->Dispatch(msg, wParam, lParam);
    });
    return true;
}

bool IsWindow(HWND hWnd) {
    return Lookup(hWnd) != nullptr;
}

}  // namespace platform
