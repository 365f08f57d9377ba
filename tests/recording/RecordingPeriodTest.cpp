// Raw file names and the periods they cover, in UTC.
#include <gtest/gtest.h>

#include "recording/RecordingPeriod.h"

namespace {

using namespace std::chrono;
using recording::Period;

// Builds a UTC time point from calendar fields; minutes and seconds default to 0.
recording::Clock::time_point Utc(int y, unsigned m, unsigned d, int h, int min = 0, int s = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

TEST(RecordingPeriod, NamesAndFolders) {
    struct Case {
        const char* what;
        recording::Clock::time_point time;
        Period period;
        const char* name;
        const char* expected;
    } cases[] = {
        {"hour", Utc(2026, 12, 16, 8, 59, 59), Period::kHour, "BASE",
         "2026/350/BASE_20261216_0800.rtcm3"},
        {"day", Utc(2026, 12, 16, 23, 59, 59), Period::kDay, "BASE",
         "2026/350/BASE_20261216.rtcm3"},
        {"new year", Utc(2027, 1, 1, 0), Period::kHour, "M1", "2027/001/M1_20270101_0000.rtcm3"},
        {"leap year's last day", Utc(2024, 12, 31, 23, 30), Period::kDay, "M1",
         "2024/366/M1_20241231.rtcm3"},
        {"slashes dropped", Utc(2026, 3, 1, 10), Period::kHour, "a/b",
         "2026/060/ab_20260301_1000.rtcm3"},
        {"empty name", Utc(2026, 3, 1, 10), Period::kDay, "", "2026/060/RAW_20260301.rtcm3"},
    };
    // Per the cases, the name is year / three-digit day of year / name_date, with _HHMM added for
    // hourly files. The leap year's last day is 366, slashes are removed from the name, and an
    // empty name becomes RAW.
    for (const auto& c : cases) {
        const auto start = recording::PeriodStart(c.time, c.period);
        // The start must satisfy start <= time < start + one period, where a day is 24 hours.
        EXPECT_LE(start, c.time) << c.what;
        EXPECT_GT(start + (c.period == Period::kHour ? hours{1} : hours{24}), c.time) << c.what;
        EXPECT_EQ(recording::RawFileName(c.name, start, c.period), c.expected) << c.what;
    }
}

}  // namespace
