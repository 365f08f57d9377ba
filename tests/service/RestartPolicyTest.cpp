/*
 * Drives service::RestartPolicy through scripted runs and checks, at each observed moment, whether
 * Check asks for Start to be pressed. The cases pin the backoff: a 10 s wait after a run ends,
 * doubling after each failed restart, stopping at 5 minutes, and back to 10 s only after a full
 * minute of relaying, even one seen only at its start and end.
 */
#include <gtest/gtest.h>

#include "service/RestartPolicy.h"

namespace {

using namespace std::chrono_literals;
using service::RestartPolicy;

// One observation of the run: seconds since the start, whether it relays, and whether the
// policy must press Start at that moment.
struct Step {
    // Seconds after the test's start time; within each case the steps never go back in time.
    int at;
    bool relaying;
    bool restart;
};

struct PolicyCase {
    const char* name;
    std::vector<Step> steps;
};

// In these cases each wait counts from the first non-relaying step after a press. In the third
// case 11 + 20 = 31 and 32 + 40 = 72. In the fourth the gaps run 20, 40, 80, 160, then 300, 300,
// because the wait stops growing at 5 minutes.
const PolicyCase kCases[] = {
    {"a relaying run is never restarted",
     {{0, true, false}, {100, true, false}, {1000, true, false}}},
    {"a run that ends is restarted 10 s later",
     {{0, true, false}, {5, false, false}, {14, false, false}, {15, false, true}}},
    {"failing restarts wait 10, 20, 40 s",
     {{0, false, false},
      {10, false, true},
      {11, false, false},
      {30, false, false},
      {31, false, true},
      {32, false, false},
      {71, false, false},
      {72, false, true}}},
    {"the delay stops growing at 5 minutes",
     {{0, false, false},
      {10, false, true},
      {10, false, false},
      {30, false, true},
      {30, false, false},
      {70, false, true},
      {70, false, false},
      {150, false, true},
      {150, false, false},
      {310, false, true},
      {310, false, false},
      {609, false, false},
      {610, false, true},
      {610, false, false},
      {909, false, false},
      {910, false, true}}},
    {"a minute of relaying brings the delay back to 10 s",
     {{0, false, false},
      {10, false, true},
      {11, false, false},
      {31, false, true},
      {32, true, false},
      {92, true, false},
      {93, false, false},
      {103, false, true}}},
    {"a minute of relaying counts when only its start and end are seen",
     {{0, false, false},
      {10, false, true},
      {11, false, false},
      {31, false, true},
      {32, true, false},
      {93, false, false},
      {103, false, true}}},
    {"relaying for less than a minute keeps the longer delay",
     {{0, false, false},
      {10, false, true},
      {11, true, false},
      {30, false, false},
      {49, false, false},
      {50, false, true}}},
};

TEST(RestartPolicy, PressesStartAtTheRightMoments) {
    // A fresh policy for each case, so the grown delay of one case never reaches the next.
    for (const auto& c : kCases) {
        RestartPolicy policy;
        // Starting an hour past the clock's epoch keeps every step time away from a
        // default-constructed time_point.
        const auto start = RestartPolicy::Clock::time_point{} + 1h;
        for (const auto& step : c.steps) {
            EXPECT_EQ(policy.Check(start + std::chrono::seconds(step.at), step.relaying),
                      step.restart)
                << c.name << ", at " << step.at << " s";
        }
    }
}

}  // namespace
