/*
 * Builds RINEX 3 long file names. The nine-character site part comes from the station settings,
 * followed by the start time, the period, the data frequency (observation files only) and the
 * type.
 */
#include "recording/RinexFileName.h"

#include <cctype>
#include <cstdio>

#include "recording/GnssTime.h"

namespace recording {

namespace {

// Keeps letters and digits only, upper-cased, up to `width`, then pads. At width 4, "base-1" gives
// "BASE" and "ab" gives "AB00".
std::string Upper(const std::string& text, std::size_t width, char pad) {
    std::string out;
    for (const char c : text) {
        if (out.size() == width) break;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    out.resize(width, pad);
    return out;
}

std::string Frequency(std::optional<std::int64_t> intervalMs) {
    char text[8];
    if (!intervalMs || *intervalMs <= 0) return "00U";
    const std::int64_t ms = *intervalMs;
    if (ms < 1000) {
        // Below one second the interval becomes a rounded rate in hertz. 100 ms gives (1000 + 50)
        // / 100 = 10, so "10Z"; 300 ms gives 3, so "03Z". Above one second only whole units count:
        // 90000 ms gives "01M".
        std::snprintf(text, sizeof text, "%02dZ", static_cast<int>((1000 + ms / 2) / ms % 100));
    } else if (ms < 60000) {
        std::snprintf(text, sizeof text, "%02dS", static_cast<int>(ms / 1000));
    } else if (ms < 3600000) {
        std::snprintf(text, sizeof text, "%02dM", static_cast<int>(ms / 60000));
    } else {
        std::snprintf(text, sizeof text, "%02dH", static_cast<int>(ms / 3600000 % 100));
    }
    return text;
}

}  // namespace

std::string RinexSiteName(const RinexStationName& name) {
    // A monument or receiver number outside 0..9 is written as '0'.
    const auto digit = [](int n) { return static_cast<char>('0' + (n >= 0 && n <= 9 ? n : 0)); };
    return Upper(name.station, 4, '0') + digit(name.monument) + digit(name.receiver) +
           Upper(name.country, 3, 'X');
}

std::string RinexLongName(const RinexStationName& name, std::int64_t startGpsMs, bool hourly,
                          std::optional<std::int64_t> intervalMs, const std::string& type) {
    const CalendarTime t = GpsCalendar(startGpsMs);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%03d%02d%02d", t.year, t.dayOfYear, t.hour, t.minute);
    // Navigation files ("MN") have no data frequency in their name.
    const bool navigation = type.size() == 2 && type[1] == 'N';
    return RinexSiteName(name) + "_S_" + stamp + (hourly ? "_01H_" : "_01D_") +
           (navigation ? "" : Frequency(intervalMs) + "_") + type + ".rnx";
}

}  // namespace recording
