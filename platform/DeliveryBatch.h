#pragma once
// The reads of one socket notification, seen as one delivery. While a batch is open on a
// thread, a writer may hold what it is handed and write it all at once when the outermost
// batch on that thread closes: a burst read in three chunks then leaves as one write, not
// three, and nothing waits longer than the reads of that notification take.
#include <functional>
#include <vector>

namespace platform {

class DeliveryBatch {
  public:
    DeliveryBatch();
    ~DeliveryBatch();  // the outermost runs what was left for the close, in order
    DeliveryBatch(const DeliveryBatch&) = delete;
    DeliveryBatch& operator=(const DeliveryBatch&) = delete;

    // Whether a batch is open on the calling thread.
    static bool Open();
    // Runs fn when the outermost batch on this thread closes; at once when none is open.
    static void AtClose(std::function<void()> fn);
};

}  // namespace platform
