#pragma once
// Earth-centred coordinates and WGS 84 latitude, longitude and ellipsoidal height.

namespace rtcm {

struct Ecef {
    double x = 0;  // metres
    double y = 0;
    double z = 0;

    bool operator==(const Ecef&) const = default;
};

struct Geodetic {
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive, -180..180
    double height = 0;     // metres above the ellipsoid
};

Geodetic ToGeodetic(const Ecef& point);
Ecef ToEcef(const Geodetic& point);

}  // namespace rtcm
