#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/DeliveryBatch.h"

namespace {

using platform::DeliveryBatch;

// What is left for the close runs once, in order, when the outermost batch closes; with no
// batch open it runs at once. Each thread has batches of its own.
TEST(DeliveryBatch, LeftWorkRunsWhenTheOutermostBatchCloses) {
    std::string log;
    DeliveryBatch::AtClose([&] { log += "now;"; });
    EXPECT_EQ(log, "now;");
    EXPECT_FALSE(DeliveryBatch::Open());
    {
        const DeliveryBatch outer;
        DeliveryBatch::AtClose([&] { log += "a;"; });
        {
            const DeliveryBatch inner;
            DeliveryBatch::AtClose([&] { log += "b;"; });
        }
        EXPECT_EQ(log, "now;");
        bool openElsewhere = true;
        std::thread([&] { openElsewhere = DeliveryBatch::Open(); }).join();
        EXPECT_FALSE(openElsewhere);
        EXPECT_TRUE(DeliveryBatch::Open());
    }
    EXPECT_EQ(log, "now;a;b;");
    EXPECT_FALSE(DeliveryBatch::Open());
}

}  // namespace
