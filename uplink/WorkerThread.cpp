#include "uplink/WorkerThread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace uplink {

namespace {
std::atomic<int> g_running{0};
}

bool WorkerThread::Start(std::function<void()> work) {
    ++g_running;
    try {
        std::thread(
            [](std::function<void()> job) {
                job();
                job = nullptr;  // release what the work held before counting it as ended
                --g_running;
            },
            std::move(work))
            .detach();
        return true;
    } catch (const std::system_error&) {
        --g_running;
        return false;
    }
}

int WorkerThread::Running() {
    return g_running;
}

}  // namespace uplink
