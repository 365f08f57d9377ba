#pragma once
// The texts of the stream view and of the service's stream summary, made from what the
// stream monitor holds at a moment. Pure functions: no controls, no clock of their own.
#include <string>
#include <vector>

#include "rtcm/StreamMonitor.h"

namespace app {

// Station ID, position with the message it came from, antenna and receiver; a few lines.
std::string StationText(const rtcm::StationInfo& station);

// One line per system with observations, then the ephemerides and the GLONASS biases.
std::string SatellitesText(const rtcm::StreamMonitor& monitor);

// What the stream is, its byte and frame counts, damage and silences; a few lines.
std::string HealthText(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now);

// One row of the message table, its columns in order.
struct MessageRow {
    int number = 0;
    std::string label;  // "1077 GPS MSM7"
    std::string count;
    std::string interval;  // "1.0 秒", or "—" before the second arrival
    std::string age;
    std::string bytes;
    bool late = false;
};
std::vector<MessageRow> MessageRows(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now);

// "1.0 秒", "12 秒", "3 分 20 秒": a duration as the view and the summary show it.
std::string DurationText(rtcm::Milliseconds duration);

// "39.90420000°N" / "116.40740000°E", to about a millimetre.
std::string LatitudeText(double degrees);
std::string LongitudeText(double degrees);

// The service's summary: one line of message numbers with their intervals, station and
// position, satellites per system and errors.
std::string StreamSummaryLine(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now);

}  // namespace app
