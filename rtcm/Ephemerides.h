#pragma once
// Decoders of the broadcast ephemerides a stream carries: 1019 GPS, 1042 BeiDou, 1044 QZSS,
// 1045 Galileo F/NAV and 1046 Galileo I/NAV (Keplerian orbits), 1020 GLONASS (state
// vectors).
// Values come scaled to the units the navigation files use (seconds, radians, metres; for
// GLONASS kilometres); times stay as the message sends them, in the system's own week or
// day, for the caller to place against its clock. Each returns nothing for another
// message number or a payload too short for its fields.
#include <array>
#include <optional>

#include "rtcm/Gnss.h"
#include "rtcm/Messages.h"

namespace rtcm {

struct KeplerEphemeris {
    int messageNumber = 0;
    Gnss gnss = Gnss::kGps;
    int satellite = 0;
    // As sent: GPS and QZSS modulo 1024, Galileo its own week (GPS week - 1024), BeiDou its own.
    int week = 0;
    double toc = 0, toe = 0;  // seconds of that week
    double af0 = 0, af1 = 0, af2 = 0;
    int iode = 0;  // Galileo: IODnav; BeiDou: AODE
    int iodc = 0;  // BeiDou: AODC; Galileo: none
    double crs = 0, crc = 0, cus = 0, cuc = 0, cis = 0, cic = 0;
    double deltaN = 0, m0 = 0, e = 0, sqrtA = 0, omega0 = 0, i0 = 0, omega = 0, omegaDot = 0,
           idot = 0;
    int accuracy = 0;  // the index sent: URA (GPS, QZSS), URAI (BeiDou), SISA (Galileo)
    int health = 0;    // the health word the navigation files carry for the system
    std::array<double, 2> groupDelay{};  // TGD; BeiDou TGD1, TGD2; Galileo BGD E5a/E1, E5b/E1
    int codesOnL2 = 0, l2pFlag = 0;      // GPS
    double fitHours = 0;                 // GPS: 4, or 0 for longer than that
    int dataSources = 0;                 // Galileo: which signals and message carried it
};
std::optional<KeplerEphemeris> DecodeKeplerEphemeris(Payload payload);

struct GlonassEphemeris {
    int satellite = 0;
    int channel = 0;       // frequency channel, -7..+6
    int frameSeconds = 0;  // tk: seconds of the Moscow day the frame began
    int tb = 0;            // the ephemeris' time: quarter hours of the Moscow day
    int health = 0;        // Bn's high bit
    int age = 0;           // En, days
    std::array<double, 3> position{}, velocity{}, acceleration{};  // km, km/s, km/s²
    double tauN = 0, gammaN = 0;
};
std::optional<GlonassEphemeris> DecodeGlonassEphemeris(Payload payload);

}  // namespace rtcm
