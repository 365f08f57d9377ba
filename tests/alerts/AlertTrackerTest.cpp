// When the station alerts: one down after After seconds of trouble, one up after After
// seconds of health, one of each for a flapping link, nothing for a short blip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alerts/AlertTracker.h"

namespace {

using alerts::AlertEvent;
using alerts::Observation;
using namespace std::chrono_literals;

// One look: seconds since the start, whether the output is well, and the events expected
// then ("down", "up" or "").
struct Step {
    int at;
    bool good;
    const char* event;
};

struct TrackerCase {
    const char* name;
    std::vector<Step> steps;
};

const TrackerCase kCases[] = {
    {"down after After seconds, up after After seconds well again",
     {{0, true, ""},
      {10, false, ""},
      {129, false, ""},
      {130, false, "down"},
      {200, false, ""},
      {300, true, ""},
      {419, true, ""},
      {420, true, "up"},
      {1000, true, ""}}},
    {"a short blip alerts nothing",
     {{0, true, ""}, {10, false, ""}, {20, true, ""}, {200, true, ""}, {400, true, ""}}},
    {"a flapping link alerts once, and once up when it has settled",
     {{0, false, ""},
      {50, true, ""},
      {100, false, ""},
      {119, true, ""},
      {125, false, "down"},
      {130, true, ""},
      {140, false, ""},
      {150, true, ""},
      {200, false, ""},
      {210, true, ""},
      {329, true, ""},
      {330, true, "up"}}},
    {"trouble from the first look",
     {{0, false, ""}, {120, false, "down"}, {121, false, ""}, {122, true, ""}, {242, true, "up"}}},
    {"a second outage after the up is a second down",
     {{0, false, ""},
      {120, false, "down"},
      {130, true, ""},
      {250, true, "up"},
      {260, false, ""},
      {380, false, "down"}}},
};

TEST(AlertTracker, OneDownPerOutageAndOneUp) {
    for (const TrackerCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const alerts::Clock::time_point start{1000h};
        alerts::AlertTracker tracker(120s);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            const auto events =
                tracker.Look({{"MNT@h:2101", step.good, "text", std::nullopt, std::nullopt}},
                             start + std::chrono::seconds(step.at));
            if (std::string(step.event).empty()) {
                EXPECT_TRUE(events.empty());
            } else {
                ASSERT_EQ(events.size(), 1u);
                EXPECT_EQ(events[0],
                          (AlertEvent{std::string(step.event) == "down", "MNT@h:2101", "text"}));
            }
        }
    }
}

TEST(AlertTracker, SubjectsAreApartAndTheInputCountsFromItsLastByte) {
    const alerts::Clock::time_point start{1000h};
    alerts::AlertTracker tracker(120s);
    // The input fell silent 100 s before it was first seen silent: 20 s more make an outage.
    EXPECT_TRUE(tracker
                    .Look({{"input", false, "silent", start - 100s, std::nullopt},
                           {"main", true, "ok", std::nullopt, std::nullopt}},
                          start)
                    .empty());
    const auto events = tracker.Look({{"input", false, "silent", start - 100s, std::nullopt},
                                      {"main", false, "refused", std::nullopt, std::nullopt}},
                                     start + 20s);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (AlertEvent{true, "input", "silent"}));

    // The input back: well only as far as its last byte, however long it counts as good.
    EXPECT_TRUE(
        tracker.Look({{"input", true, "", std::nullopt, start + 120s}}, start + 120s).empty());
    EXPECT_TRUE(
        tracker.Look({{"input", true, "", std::nullopt, start + 200s}}, start + 250s).empty())
        << "bytes for 80 s only";
    EXPECT_EQ(tracker.Look({{"input", true, "ok", std::nullopt, start + 240s}}, start + 250s),
              (std::vector<AlertEvent>{{false, "input", "ok"}}));

    // An output taken away is forgotten; Reset forgets every outage without an event.
    EXPECT_TRUE(tracker.Look({{"input", false, "silent", start + 300s, std::nullopt}}, start + 310s)
                    .empty());
    tracker.Reset();
    EXPECT_TRUE(
        tracker.Look({{"input", true, "", std::nullopt, std::nullopt}}, start + 1000s).empty());
}

}  // namespace
