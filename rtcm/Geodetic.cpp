#include "rtcm/Geodetic.h"

#include <cmath>
#include <numbers>

namespace rtcm {

namespace {

constexpr double kSemiMajor = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
constexpr double kE2 = kFlattening * (2.0 - kFlattening);
constexpr double kDegrees = 180.0 / std::numbers::pi;

}  // namespace

Geodetic ToGeodetic(const Ecef& p) {
    // Fixed-point iteration on the latitude; it settles to well below a millimetre in a
    // handful of rounds for any point near the Earth's surface.
    const double r2 = p.x * p.x + p.y * p.y;
    double z = p.z;
    double zk = 0.0;
    double v = kSemiMajor;
    for (int i = 0; i < 20 && std::fabs(z - zk) >= 1e-5; ++i) {
        zk = z;
        const double sinp = z / std::sqrt(r2 + z * z);
        v = kSemiMajor / std::sqrt(1.0 - kE2 * sinp * sinp);
        z = p.z + v * kE2 * sinp;
    }
    Geodetic g;
    if (r2 > 1e-12) {
        g.latitude = std::atan(z / std::sqrt(r2)) * kDegrees;
        g.longitude = std::atan2(p.y, p.x) * kDegrees;
    } else {
        g.latitude = p.z > 0.0 ? 90.0 : -90.0;
    }
    g.height = std::sqrt(r2 + z * z) - v;
    return g;
}

Ecef ToEcef(const Geodetic& g) {
    const double lat = g.latitude / kDegrees;
    const double lon = g.longitude / kDegrees;
    const double sinp = std::sin(lat);
    const double v = kSemiMajor / std::sqrt(1.0 - kE2 * sinp * sinp);
    return {(v + g.height) * std::cos(lat) * std::cos(lon),
            (v + g.height) * std::cos(lat) * std::sin(lon), (v * (1.0 - kE2) + g.height) * sinp};
}

}  // namespace rtcm
