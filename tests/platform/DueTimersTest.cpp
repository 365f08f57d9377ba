#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/DueTimers.h"

namespace {

using namespace std::chrono_literals;
using platform::DueTimers;

// A 5 s check with a second of slack, as the dialog's monitor tick. Times are milliseconds
// after the timer was added; 'wakes' are the loop's wake-ups, for data or for the backstop.
TEST(DueTimers, RunsAtTheFirstWakeUpAfterItsTimeNeverEarlyBackstopAtMostASecondLate) {
    struct Case {
        const char* name;
        std::vector<int> wakes;
        std::vector<int> runs;  // the wake-ups that ran it
        int backstopAfter;      // when the loop must wake at the latest, after the last wake
    };
    const Case cases[] = {
        {"nothing before its time", {1000, 4000, 4999}, {}, 6000},
        {"exactly at its time", {5000}, {5000}, 11000},
        {"the first wake-up after its time, once", {4000, 5300, 5900}, {5300}, 11000},
        {"the backstop's own wake-up", {6000}, {6000}, 11000},
        {"a late run keeps the rhythm", {5900, 10100, 15000}, {5900, 10100, 15000}, 21000},
        // A loop held up for longer (a modal wait) than its backstop.
        {"missed periods are skipped, not caught up", {17500, 19999, 20000}, {17500, 20000}, 26000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DueTimers::Clock::time_point start{};
        DueTimers timers;
        int now = 0;
        std::vector<int> runs;
        timers.Add(1, start, 5000ms, 1000ms, [&] { runs.push_back(now); });
        ASSERT_EQ(timers.Backstop(), start + 6000ms);
        for (const int wake : c.wakes) {
            now = wake;
            timers.RunDue(start + std::chrono::milliseconds(wake));
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(timers.Backstop(), start + std::chrono::milliseconds(c.backstopAfter));
    }
}

// The backstop is the earliest of all timers'; a callback may remove its timer or add one;
// timers due at one wake-up run in the order they were added.
TEST(DueTimers, SeveralTimersShareOneBackstopAndCallbacksMayChangeTheSet) {
    const DueTimers::Clock::time_point start{};
    DueTimers timers;
    std::vector<int> order;
    timers.Add(1, start, 5000ms, 1000ms, [&] { order.push_back(1); });
    timers.Add(2, start, 1000ms, 1000ms, [&] {
        order.push_back(2);
        timers.Remove(2);
        timers.Add(3, start + 1500ms, 100ms, 0ms, [&] { order.push_back(3); });
    });
    EXPECT_EQ(timers.Backstop(), start + 2000ms);
    timers.RunDue(start + 1500ms);
    EXPECT_EQ(order, std::vector<int>{2});
    EXPECT_EQ(timers.Backstop(), start + 1600ms);
    timers.RunDue(start + 5000ms);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));  // in the order they were added
    EXPECT_TRUE(timers.Remove(1));
    EXPECT_TRUE(timers.Remove(3));
    EXPECT_FALSE(timers.Remove(3));
    EXPECT_TRUE(timers.Empty());
    EXPECT_FALSE(timers.Backstop().has_value());
}

}  // namespace
