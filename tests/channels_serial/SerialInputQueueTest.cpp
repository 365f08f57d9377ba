#include <gtest/gtest.h>

#include <string>

#include "platform/SerialInputQueue.h"

namespace {

std::size_t Push(platform::SerialInputQueue& queue, const std::string& bytes) {
    return queue.Push(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Read(platform::SerialInputQueue& queue, std::size_t max) {
    std::string bytes(max, '\0');
    bytes.resize(queue.Read(reinterpret_cast<unsigned char*>(bytes.data()), max));
    return bytes;
}

TEST(SerialInputQueueTest, KeepsArrivalOrderAcrossTheWrapAndTakesOnlyTheRoomThereIs) {
    platform::SerialInputQueue queue(8);
    EXPECT_EQ(Push(queue, "abcdef"), 6u);
    EXPECT_EQ(Read(queue, 4), "abcd");
    EXPECT_EQ(Push(queue, "ghijklmn"), 6u);  // "mn" stay with the producer
    EXPECT_EQ(queue.Size(), 8u);
    EXPECT_EQ(Read(queue, 16), "efghijkl");
    EXPECT_EQ(Read(queue, 16), "");
    // Emptied in the middle of the buffer: the whole capacity is there again, in order.
    EXPECT_EQ(Push(queue, "12345678"), 8u);
    EXPECT_EQ(Read(queue, 16), "12345678");
}

TEST(SerialInputQueueTest, ClosingEndsTheInputButKeepsWhatIsQueued) {
    platform::SerialInputQueue queue(8);
    Push(queue, "xy");
    queue.Close();
    EXPECT_EQ(Push(queue, "z"), 0u);
    EXPECT_EQ(queue.WaitForRoom(), 0u);
    EXPECT_TRUE(queue.WaitForData());
    EXPECT_EQ(Read(queue, 8), "xy");
    EXPECT_FALSE(queue.WaitForData());
}

}  // namespace
