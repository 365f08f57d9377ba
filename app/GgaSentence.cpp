/*
 * Builds the NMEA GGA sentence for a geodetic position at a UTC time, and parses the user's
 * "latitude,longitude,height" text into such a position. Angle turns signed degrees into the
 * degree-and-minute field and its hemisphere letter, rounding only once, on whole integer units.
 * BuildGgaSentence joins the time, angles and height into the body, then XORs the body's bytes for
 * the checksum. Neither function keeps state.
 */
#include "app/GgaSentence.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/Text.h"

namespace app {

namespace {

constexpr long long kMinuteDigits = 100000;  // five decimals of a minute: about 2 cm

// dd(d)mm.mmmmm and the hemisphere letter; rounding happens on the whole number of
// minute units so that 59.999996' becomes the next degree, never "60.00000".
std::string Angle(double degrees, int degreeDigits, char positive, char negative) {
    // Worked example: 48.5° gives 48.5 × 60 × 100000 = 291000000 units, so whole = 48, minutes =
    // 2910 % 60 = 30 and fraction = 0, which prints as "4830.00000".
    const long long units = std::llround(std::fabs(degrees) * 60.0 * kMinuteDigits);
    const long long whole = units / (60 * kMinuteDigits);
    const long long minutes = (units / kMinuteDigits) % 60;
    const long long fraction = units % kMinuteDigits;
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%05lld,%c", degreeDigits, whole, minutes,
                  fraction, degrees < 0 ? negative : positive);
    return text;
}

}  // namespace

std::string BuildGgaSentence(const rtcm::Geodetic& position,
                             std::chrono::system_clock::time_point utc) {
    // Flooring to whole seconds keeps the time field at ".00" and never rounds it up into the next
    // second.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(utc));
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", parts.tm_hour, parts.tm_min, parts.tm_sec);
    char height[32];
    std::snprintf(height, sizeof height, "%.3f", position.height);
    const std::string body =
        std::string("GPGGA,") + time + "," + Angle(position.latitude, 2, 'N', 'S') + "," +
        Angle(position.longitude, 3, 'E', 'W') + ",1,12,1.0," + height + ",M,0.000,M,,";
    unsigned char checksum = 0;
    // body holds exactly the bytes between '$' and '*', since '$' is only added at the return.
    for (const char c : body) checksum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum);
    return "$" + body + tail;
}

std::optional<rtcm::Geodetic> ParseGgaPosition(std::string_view text) {
    double values[3] = {};
    std::string rest(text);
    for (int i = 0; i < 3; ++i) {
        const auto comma = rest.find(',');
        // The first two fields need a comma after them and the third must have none, so both "1,2"
        // and "1,2,3,4" fail.
        if ((i < 2) != (comma != std::string::npos)) return std::nullopt;
        const std::string field = platform::Trim(rest.substr(0, comma));
        char* end = nullptr;
        values[i] = std::strtod(field.c_str(), &end);
        // strtod must use up the whole trimmed field and give a finite value, so "", "12abc" and
        // "inf" are refused.
        if (field.empty() || end != field.c_str() + field.size() || !std::isfinite(values[i])) {
            return std::nullopt;
        }
        if (comma != std::string::npos) rest = rest.substr(comma + 1);
    }
    if (std::fabs(values[0]) > 90 || std::fabs(values[1]) > 180 || std::fabs(values[2]) > 100000) {
        return std::nullopt;
    }
    return rtcm::Geodetic{values[0], values[1], values[2]};
}

}  // namespace app
