#pragma once
// The UTC hour or day a recording file covers, and the names of the raw files. Pure
// functions of a time: the recorder's tests drive them with a clock of their own.
#include <chrono>
#include <string>

namespace recording {

using Clock = std::chrono::system_clock;

enum class Period { kHour, kDay };

// The start of the hour or day (UTC) that `time` lies in.
Clock::time_point PeriodStart(Clock::time_point time, Period period);

// The raw file of the period that starts at `start`, relative to the recording folder:
// YYYY/DDD/<name>_<YYYYMMDD>_<HH>00.rtcm3 (hourly) or YYYY/DDD/<name>_<YYYYMMDD>.rtcm3.
std::string RawFileName(const std::string& name, Clock::time_point start, Period period);

// The name without characters a file name must not hold ('/', control characters); "RAW"
// when nothing is left.
std::string SafeFileStem(const std::string& name);

}  // namespace recording
