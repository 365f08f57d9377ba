/*
 * Converts between UTC, GPS milliseconds and calendar fields, and unwraps the time of week or of
 * day that observation messages carry into full GPS time by choosing the wrap nearest a reference
 * time.
 */
#include "recording/GnssTime.h"

#include <chrono>

namespace recording {

namespace {

using namespace std::chrono;

constexpr std::int64_t kDayMs = 86400LL * 1000;
constexpr std::int64_t kWeekMs = 7 * kDayMs;
constexpr sys_days kGpsStart = sys_days{year{1980} / January / day{6}};
// Moscow time, which GLONASS keeps, is UTC + 3 h.
constexpr std::int64_t kMoscowLessGpsMs = 3 * 3600 * 1000 - kGpsLeapSeconds * 1000;

// `value` plus a whole number of `span`s, the one nearest `near`.
std::int64_t Nearest(std::int64_t value, std::int64_t span, std::int64_t near) {
    const std::int64_t diff = near - value;
    std::int64_t steps = diff / span;
    // Division truncates toward zero, so the remainder may have either sign; these checks bring it
    // within half a span. Example: value 1000, span 604,800,000, near 604,801,500: diff
    // 604,800,500, steps 1, remainder 500, result 604,801,000.
    if (diff - steps * span > span / 2) ++steps;
    if (diff - steps * span < -span / 2) --steps;
    return value + steps * span;
}

}  // namespace

std::int64_t GpsMsFromUtc(Clock::time_point utc) {
    // GPS time ignores leap seconds, so it runs 18 s ahead of UTC.
    return duration_cast<milliseconds>(utc - kGpsStart).count() + kGpsLeapSeconds * 1000;
}

std::int64_t ResolveEpoch(rtcm::Gnss gnss, const rtcm::EpochTime& epoch, std::int64_t near) {
    const auto ms = static_cast<std::int64_t>(epoch.milliseconds);
    switch (gnss) {
        case rtcm::Gnss::kGlonass: {
            const std::int64_t moscowNear = near + kMoscowLessGpsMs;
            std::int64_t moscow;
            // With no day, or a day of 7 or more, only the time of day is unwrapped.
            if (epoch.glonassDay && *epoch.glonassDay < 7) {
                // The GPS weeks begin on Sunday, the GLONASS week's day 0.
                moscow = Nearest(*epoch.glonassDay * kDayMs + ms, kWeekMs, moscowNear);
            } else {
                moscow = Nearest(ms, kDayMs, moscowNear);
            }
            return moscow - kMoscowLessGpsMs;
        }
        case rtcm::Gnss::kBeidou:  // BeiDou time is 14 s behind GPS time
            // Adding 14 s turns BeiDou's time of week into GPS's before unwrapping.
            return Nearest(ms + 14000, kWeekMs, near);
        default:
            return Nearest(ms, kWeekMs, near);
    }
}

CalendarTime GpsCalendar(std::int64_t gpsMs) {
    const sys_time<milliseconds> t = kGpsStart + milliseconds{gpsMs};
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{t - day};
    CalendarTime c;
    c.year = static_cast<int>(date.year());
    c.month = static_cast<int>(static_cast<unsigned>(date.month()));
    c.day = static_cast<int>(static_cast<unsigned>(date.day()));
    c.hour = static_cast<int>(time.hours().count());
    c.minute = static_cast<int>(time.minutes().count());
    c.second = static_cast<double>(time.seconds().count()) + time.subseconds().count() / 1000.0;
    // January 1 gives 1.
    c.dayOfYear = static_cast<int>((day - sys_days{date.year() / January / 1}).count()) + 1;
    return c;
}

}  // namespace recording
