#pragma once
// The uplink's worker threads (connect, send). They are detached: nothing ever waits for
// them, and they hold shared ownership of everything they touch, so they may outlive the
// uplink that started them. The count lets a shutdown or a test see that all have ended.
#include <functional>

namespace uplink {

class WorkerThread {
  public:
    // Runs `work` on a new detached thread; false when no thread could be made.
    static bool Start(std::function<void()> work);

    // Worker threads that have not yet finished their work, over the whole process.
    static int Running();
};

}  // namespace uplink
