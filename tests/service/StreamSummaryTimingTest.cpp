// When the stream line is printed: a new set of messages once their intervals are known (30 s
// at the latest), an interval that changes by more than half, and the period.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "service/StreamSummaryTiming.h"

namespace {

using namespace std::chrono_literals;
using service::StreamSummaryTiming;
using Ms = std::chrono::milliseconds;

// One look at the stream: seconds since the start, its messages with their intervals in ms
// (0: none yet), the bytes so far, and whether a line must be printed then.
struct Step {
    // Feeds StreamSummaryTiming a scripted series of looks at a stream and checks at each look
    // whether Due says a summary line must be printed. Each case builds a fresh timing with a
    // 10-minute period from one start time. After each Due that answers true, the test calls
    // Printed with the same shape, bytes and time, so later decisions are made against what was
    // last printed. A separate test checks NextDue, the time at which a line falls due even with
    // no further call.
    int at;
    std::vector<std::pair<int, int>> messages;
    std::uint64_t bytes;
    bool due;
};

struct TimingCase {
    const char* name;
    std::vector<Step> steps;
};

// An interval of 0 in a step becomes nullopt, meaning not yet known. Numbers and intervals keep
// the step's order.
StreamSummaryTiming::Shape ShapeOf(const Step& step) {
    StreamSummaryTiming::Shape shape;
    for (const auto& [number, interval] : step.messages) {
        shape.numbers.push_back(number);
        shape.intervals.push_back(interval ? std::optional<Ms>(interval) : std::nullopt);
    }
    return shape;
}

// In the third case the reference is the last printed interval, not the last one seen. 1600 is due
// against 1000 (a 60% change), then 1000 is not due against 1600 (37.5%), but 700 is due against
// 1600, since 900 ms is over half of 1600. In the fifth case, 700 s after the last line is not due
// while the bytes stay at 300, and one more byte makes it due.
const TimingCase kCases[] = {
    {"the first line waits for every interval",
     {{0, {{1077, 0}}, 100, false},
      {1, {{1005, 0}, {1077, 0}}, 200, false},
      {2, {{1005, 0}, {1077, 1000}}, 300, false},
      {10, {{1005, 10000}, {1077, 1000}}, 400, true},
      {11, {{1005, 10000}, {1077, 1000}}, 500, false}}},
    {"a message too rare for an interval: the line after 30 s, then again once it is known",
     {{0, {{1005, 0}, {1077, 0}}, 100, false},
      {29, {{1005, 0}, {1077, 1000}}, 200, false},
      {30, {{1005, 0}, {1077, 1000}}, 300, true},
      {40, {{1005, 0}, {1077, 1000}}, 400, false},
      {60, {{1005, 60000}, {1077, 1000}}, 500, true}}},
    {"an interval that changes by more than half, not by less",
     {{0, {{1077, 1000}}, 100, true},
      {5, {{1077, 1400}}, 200, false},
      {6, {{1077, 600}}, 300, false},
      {7, {{1077, 1600}}, 400, true},
      {8, {{1077, 1000}}, 500, false},
      {9, {{1077, 700}}, 600, true}}},
    {"a new message is a change that waits for its interval",
     {{0, {{1077, 1000}}, 100, true},
      {5, {{1033, 0}, {1077, 1000}}, 200, false},
      {15, {{1033, 10000}, {1077, 1000}}, 300, true}}},
    {"the periodic line only while data comes",
     {{0, {{1077, 1000}}, 100, true},
      {599, {{1077, 1000}}, 200, false},
      {600, {{1077, 1000}}, 300, true},
      {1300, {{1077, 1000}}, 300, false},
      {1301, {{1077, 1000}}, 301, true}}},
    {"no messages, no line", {{0, {}, 100, false}, {100, {}, 200, false}}},
};

TEST(StreamSummaryTiming, PrintsWhenTheRulesSay) {
    for (const TimingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each step's seconds are added to this start.
        const rtcm::TimePoint start{1000h};
        StreamSummaryTiming timing(10min, start);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            const rtcm::TimePoint now = start + std::chrono::seconds(step.at);
            const bool due = timing.Due(ShapeOf(step), step.bytes, now);
            EXPECT_EQ(due, step.due);
            // Printed is called only after a true Due, just as after a line is printed.
            if (due) timing.Printed(ShapeOf(step), step.bytes, now);
        }
    }
}

TEST(StreamSummaryTiming, SaysWhenALineFallsDueWithoutNewData) {
    const rtcm::TimePoint start{1000h};
    StreamSummaryTiming timing(10min, start);
    EXPECT_EQ(timing.NextDue(0), std::nullopt) << "nothing came: nothing falls due";
    const Step waiting{0, {{1005, 0}}, 100, false};
    ASSERT_FALSE(timing.Due(ShapeOf(waiting), 100, start + 2s));
    // The 30 s count from the first Due that saw this set, at 2 s, so the line falls due at 32 s
    // and not at 30 s.
    EXPECT_EQ(timing.NextDue(100), start + 32s) << "the change's 30 s";
    timing.Printed(ShapeOf(waiting), 100, start + 32s);
    ASSERT_FALSE(timing.Due(ShapeOf(waiting), 200, start + 40s));
    // After the line printed at 32 s, with the bytes grown and the interval still unknown, the
    // next line falls due one period later.
    EXPECT_EQ(timing.NextDue(200), start + 32s + 10min) << "the period";

    StreamSummaryTiming quick(400ms, start);
    ASSERT_FALSE(quick.Due(ShapeOf(waiting), 100, start));
    // With a 400 ms period, the pending 30 s wait is capped by the period.
    EXPECT_EQ(quick.NextDue(100), start + 400ms) << "never later than the period";
}

}  // namespace
