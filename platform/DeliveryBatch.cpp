#include "platform/DeliveryBatch.h"

#include <utility>

namespace platform {

namespace {

thread_local int t_depth = 0;
thread_local std::vector<std::function<void()>> t_atClose;

}  // namespace

DeliveryBatch::DeliveryBatch() {
    ++t_depth;
}

DeliveryBatch::~DeliveryBatch() {
    if (--t_depth > 0) return;
    // What runs here may leave more (a flush that opens a batch of its own does not).
    while (!t_atClose.empty()) {
        std::vector<std::function<void()>> due;
        due.swap(t_atClose);
        for (auto& fn : due) fn();
    }
}

bool DeliveryBatch::Open() {
    return t_depth > 0;
}

void DeliveryBatch::AtClose(std::function<void()> fn) {
    if (t_depth == 0) {
        fn();
        return;
    }
    t_atClose.push_back(std::move(fn));
}

}  // namespace platform
