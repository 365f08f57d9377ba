#pragma once
// GPS time as the RINEX files carry it: milliseconds since the start of GPS time
// (1980-01-06 00:00:00), and the epoch of an observation message resolved against a time
// known to within a few days (the system clock). Leap seconds: 18, as since 2017.
#include <cstdint>

#include "recording/RecordingPeriod.h"
#include "rtcm/Gnss.h"
#include "rtcm/Messages.h"

namespace recording {

inline constexpr std::int64_t kGpsLeapSeconds = 18;

// GPS time of a UTC moment, in milliseconds.
std::int64_t GpsMsFromUtc(Clock::time_point utc);

// The GPS time (ms) of an observation epoch as `gnss` sends it, the one nearest `near`.
std::int64_t ResolveEpoch(rtcm::Gnss gnss, const rtcm::EpochTime& epoch, std::int64_t near);

// The calendar date and time of a GPS time, as RINEX writes epochs in the GPS time scale.
struct CalendarTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    int dayOfYear = 0;
};
CalendarTime GpsCalendar(std::int64_t gpsMs);

}  // namespace recording
