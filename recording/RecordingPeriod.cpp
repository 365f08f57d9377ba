/*
 * Maps a time to the UTC hour or day it falls in and builds the raw file's path relative to the
 * recording folder. The station name is cut down to a usable file stem on the way. All three are
 * pure functions of their arguments.
 */
#include "recording/RecordingPeriod.h"

#include <cstdio>

namespace recording {

using namespace std::chrono;

Clock::time_point PeriodStart(Clock::time_point time, Period period) {
    if (period == Period::kHour) return floor<hours>(time);
    return floor<days>(time);
}

std::string RawFileName(const std::string& name, Clock::time_point start, Period period) {
    const sys_days day = floor<days>(start);
    const year_month_day date{day};
    const int year = static_cast<int>(date.year());
    // Days since January 1 of the same year, plus one, so January 1 is 001 and February 1 is 032.
    const int dayOfYear = static_cast<int>((day - sys_days{date.year() / January / 1}).count()) + 1;
    const int hour = static_cast<int>(duration_cast<hours>(start - day).count());
    char folder[32];
    std::snprintf(folder, sizeof folder, "%04d/%03d/", year, dayOfYear);
    char stamp[32];
    if (period == Period::kHour) {
        std::snprintf(stamp, sizeof stamp, "_%04d%02u%02u_%02d00.rtcm3", year,
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), hour);
    } else {
        std::snprintf(stamp, sizeof stamp, "_%04d%02u%02u.rtcm3", year,
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    }
    return folder + SafeFileStem(name) + stamp;
}

std::string SafeFileStem(const std::string& name) {
    std::string stem;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '/' || c == '\\' || u == 0x7F) continue;
        stem += c;
    }
    // Empty, "." and ".." would name no file or a folder, so they become "RAW". A name made only
    // of slashes or control characters also ends up empty and lands here.
    if (stem.empty() || stem == "." || stem == "..") return "RAW";
    return stem;
}

}  // namespace recording
