// ECEF to WGS 84 latitude, longitude and ellipsoidal height, and back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "rtcm/Geodetic.h"

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

// The closed-form inverse, for a round trip.
rtcm::Ecef FromGeodetic(double latDeg, double lonDeg, double h) {
    const double a = 6378137.0;
    const double f = 1.0 / 298.257223563;
    const double e2 = f * (2 - f);
    const double lat = latDeg * kRad;
    const double lon = lonDeg * kRad;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
            (n * (1 - e2) + h) * std::sin(lat)};
}

TEST(Geodetic, RoundTripBelowATenthOfAMillimetre) {
    const struct {
        double lat, lon, h;
    } cases[] = {{0, 0, 0},
                 {39.9042, 116.4074, 43.5},
                 {-33.8688, 151.2093, 58},
                 {89.9999, -45, 3000},
                 {-89.99, 179.999, -100},
                 {22.3, -179.999, 8848},
                 {51.4779, -0.0015, 45.2}};
    for (const auto& c : cases) {
        const rtcm::Geodetic g = rtcm::ToGeodetic(FromGeodetic(c.lat, c.lon, c.h));
        // 1e-9 degree is about 0.1 mm on the ground.
        EXPECT_NEAR(g.latitude, c.lat, 1e-9) << c.lat << "," << c.lon;
        EXPECT_NEAR(g.longitude, c.lon, 1e-9) << c.lat << "," << c.lon;
        EXPECT_NEAR(g.height, c.h, 1e-4) << c.lat << "," << c.lon;
        // And back, as the shaping options take a position typed as latitude and longitude.
        const rtcm::Ecef e = rtcm::ToEcef({c.lat, c.lon, c.h});
        const rtcm::Ecef expected = FromGeodetic(c.lat, c.lon, c.h);
        EXPECT_NEAR(e.x, expected.x, 1e-6);
        EXPECT_NEAR(e.y, expected.y, 1e-6);
        EXPECT_NEAR(e.z, expected.z, 1e-6);
    }
}

TEST(Geodetic, Poles) {
    const rtcm::Geodetic north = rtcm::ToGeodetic({0, 0, 6356752.3142 + 10});
    EXPECT_DOUBLE_EQ(north.latitude, 90.0);
    EXPECT_NEAR(north.height, 10.0, 1e-3);
    EXPECT_DOUBLE_EQ(rtcm::ToGeodetic({0, 0, -6356752.3142}).latitude, -90.0);
}

// Real stations: the estimated coordinates of the IGS solution that Debian's rtklib ships,
// against the approximate position its SITE/ID block gives for each (to 0.1" and 0.1 m;
// the approximate position itself may be some tens of metres off).
TEST(Geodetic, IgsStationsMatchTheirListedPositions) {
    std::ifstream file("/usr/share/rtklib/igs20P2131_wocov.snx");
    if (!file) GTEST_SKIP() << "the SINEX file of Debian's rtklib is not installed";
    std::map<std::string, rtcm::Geodetic> listed;
    std::map<std::string, rtcm::Ecef> estimated;
    std::string line;
    std::string block;
    while (std::getline(file, line)) {
        if (line.rfind('+', 0) == 0) block = line.substr(1);
        if (line.empty() || line[0] != ' ') continue;
        std::istringstream in(line);
        if (block.rfind("SITE/ID", 0) == 0 && line.size() >= 75) {
            std::istringstream pos(line.substr(44));
            double lonD, lonM, lonS, latD, latM, latS, h;
            pos >> lonD >> lonM >> lonS >> latD >> latM >> latS >> h;
            // The sign may stand on any part: "-35 18 55.9", "  0-44 34.8".
            const double latSign = line.substr(56, 11).find('-') != std::string::npos ? -1 : 1;
            double lon = lonD + lonM / 60 + lonS / 3600;
            if (lon > 180) lon -= 360;
            listed[line.substr(1, 4)] = {
                latSign * (std::fabs(latD) + std::fabs(latM) / 60 + std::fabs(latS) / 3600), lon,
                h};
        } else if (block.rfind("SOLUTION/ESTIMATE", 0) == 0) {
            std::string index, type, code, pt, soln, epoch, unit, s;
            double value;
            in >> index >> type >> code >> pt >> soln >> epoch >> unit >> s >> value;
            auto& e = estimated[code];
            if (type == "STAX") e.x = value;
            if (type == "STAY") e.y = value;
            if (type == "STAZ") e.z = value;
        }
    }
    int compared = 0;
    for (const auto& [code, ecef] : estimated) {
        const auto it = listed.find(code);
        if (it == listed.end()) continue;
        const rtcm::Geodetic g = rtcm::ToGeodetic(ecef);
        const double metresPerDegree = 111320.0;
        const double kOff = 100;  // metres; a wrong ellipsoid or formula is kilometres off
        // The file drops the sign of some latitudes below one degree (QUI3 is listed north
        // of the equator, its coordinates put it south, where Quito is).
        const bool nearEquator = std::fabs(it->second.latitude) < 1.0;
        EXPECT_NEAR(nearEquator ? std::fabs(g.latitude) : g.latitude,
                    nearEquator ? std::fabs(it->second.latitude) : it->second.latitude,
                    kOff / metresPerDegree)
            << code;
        EXPECT_NEAR(g.longitude * std::cos(g.latitude * kRad),
                    it->second.longitude * std::cos(g.latitude * kRad), kOff / metresPerDegree)
            << code;
        EXPECT_NEAR(g.height, it->second.height, kOff) << code;
        ++compared;
    }
    EXPECT_GT(compared, 300);
}

}  // namespace
