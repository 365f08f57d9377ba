#include "rtcm/Ephemerides.h"

#include <cmath>

#include "rtcm/BitReader.h"

namespace rtcm {

namespace {

// Pi as the interface documents define it, for the semicircle fields.
constexpr double kSemicircle = 3.1415926535898;

double Scaled(std::int64_t raw, int power2) {
    return std::ldexp(static_cast<double>(raw), power2);
}

// A signed field scaled by 2^power2.
double S(BitReader& bits, unsigned width, int power2) {
    return Scaled(bits.Signed(width), power2);
}
double U(BitReader& bits, unsigned width, int power2) {
    return Scaled(static_cast<std::int64_t>(bits.Unsigned(width)), power2);
}
// GLONASS fields: sign and magnitude, not two's complement.
double G(BitReader& bits, unsigned width, int power2) {
    const std::uint64_t raw = bits.Unsigned(width);
    const std::uint64_t magnitude = raw & ((std::uint64_t{1} << (width - 1)) - 1);
    const double value = Scaled(static_cast<std::int64_t>(magnitude), power2);
    return (raw >> (width - 1)) != 0 ? -value : value;
}
int I(BitReader& bits, unsigned width) {
    return static_cast<int>(bits.Unsigned(width));
}

// The orbit fields from Crs to sqrt(A), in the order every Keplerian message sends them; the
// harmonic terms' width and scales (2^angular rad, 2^radial m) differ by system.
void ReadOrbit(BitReader& bits, KeplerEphemeris& e, unsigned harmonicWidth, int angular,
               int radial) {
    e.crs = S(bits, harmonicWidth, radial);
    e.deltaN = S(bits, 16, -43) * kSemicircle;
    e.m0 = S(bits, 32, -31) * kSemicircle;
    e.cuc = S(bits, harmonicWidth, angular);
    e.e = U(bits, 32, -33);
    e.cus = S(bits, harmonicWidth, angular);
    e.sqrtA = U(bits, 32, -19);
}

std::optional<KeplerEphemeris> DecodeGps(BitReader& bits, KeplerEphemeris e) {
    e.satellite = I(bits, 6);
    e.week = I(bits, 10);
    e.accuracy = I(bits, 4);
    e.codesOnL2 = I(bits, 2);
    e.idot = S(bits, 14, -43) * kSemicircle;
    e.iode = I(bits, 8);
    e.toc = U(bits, 16, 4);
    e.af2 = S(bits, 8, -55);
    e.af1 = S(bits, 16, -43);
    e.af0 = S(bits, 22, -31);
    e.iodc = I(bits, 10);
    ReadOrbit(bits, e, 16, -29, -5);
    e.toe = U(bits, 16, 4);
    e.cic = S(bits, 16, -29);
    e.omega0 = S(bits, 32, -31) * kSemicircle;
    e.cis = S(bits, 16, -29);
    e.i0 = S(bits, 32, -31) * kSemicircle;
    e.crc = S(bits, 16, -5);
    e.omega = S(bits, 32, -31) * kSemicircle;
    e.omegaDot = S(bits, 24, -43) * kSemicircle;
    e.groupDelay[0] = S(bits, 8, -31);
    e.health = I(bits, 6);
    e.l2pFlag = I(bits, 1);
    e.fitHours = bits.Unsigned(1) != 0 ? 0.0 : 4.0;
    if (bits.Overrun()) return std::nullopt;
    return e;
}

// QZSS: GPS's fields in another order, and a fit interval flag of 2 hours.
std::optional<KeplerEphemeris> DecodeQzss(BitReader& bits, KeplerEphemeris e) {
    e.satellite = I(bits, 4);
    e.toc = U(bits, 16, 4);
    e.af2 = S(bits, 8, -55);
    e.af1 = S(bits, 16, -43);
    e.af0 = S(bits, 22, -31);
    e.iode = I(bits, 8);
    ReadOrbit(bits, e, 16, -29, -5);
    e.toe = U(bits, 16, 4);
    e.cic = S(bits, 16, -29);
    e.omega0 = S(bits, 32, -31) * kSemicircle;
    e.cis = S(bits, 16, -29);
    e.i0 = S(bits, 32, -31) * kSemicircle;
    e.crc = S(bits, 16, -5);
    e.omega = S(bits, 32, -31) * kSemicircle;
    e.omegaDot = S(bits, 24, -43) * kSemicircle;
    e.idot = S(bits, 14, -43) * kSemicircle;
    e.codesOnL2 = I(bits, 2);
    e.week = I(bits, 10);
    e.accuracy = I(bits, 4);
    e.health = I(bits, 6);
    e.groupDelay[0] = S(bits, 8, -31);
    e.iodc = I(bits, 10);
    e.fitHours = bits.Unsigned(1) != 0 ? 0.0 : 2.0;
    // QZSS does not send L2 P data: the files set the flag.
    e.l2pFlag = 1;
    if (bits.Overrun()) return std::nullopt;
    return e;
}

std::optional<KeplerEphemeris> DecodeBeidou(BitReader& bits, KeplerEphemeris e) {
    e.satellite = I(bits, 6);
    e.week = I(bits, 13);
    e.accuracy = I(bits, 4);
    e.idot = S(bits, 14, -43) * kSemicircle;
    e.iode = I(bits, 5);
    e.toc = U(bits, 17, 3);
    e.af2 = S(bits, 11, -66);
    e.af1 = S(bits, 22, -50);
    e.af0 = S(bits, 24, -33);
    e.iodc = I(bits, 5);
    ReadOrbit(bits, e, 18, -31, -6);
    e.toe = U(bits, 17, 3);
    e.cic = S(bits, 18, -31);
    e.omega0 = S(bits, 32, -31) * kSemicircle;
    e.cis = S(bits, 18, -31);
    e.i0 = S(bits, 32, -31) * kSemicircle;
    e.crc = S(bits, 18, -6);
    e.omega = S(bits, 32, -31) * kSemicircle;
    e.omegaDot = S(bits, 24, -43) * kSemicircle;
    e.groupDelay[0] = static_cast<double>(bits.Signed(10)) * 1e-10;
    e.groupDelay[1] = static_cast<double>(bits.Signed(10)) * 1e-10;
    e.health = I(bits, 1);
    if (bits.Overrun()) return std::nullopt;
    return e;
}

std::optional<KeplerEphemeris> DecodeGalileo(BitReader& bits, KeplerEphemeris e) {
    const bool inav = e.messageNumber == 1046;
    e.satellite = I(bits, 6);
    e.week = I(bits, 12);
    e.iode = I(bits, 10);
    e.accuracy = I(bits, 8);
    e.idot = S(bits, 14, -43) * kSemicircle;
    e.toc = U(bits, 14, 0) * 60;
    e.af2 = S(bits, 6, -59);
    e.af1 = S(bits, 21, -46);
    e.af0 = S(bits, 31, -34);
    ReadOrbit(bits, e, 16, -29, -5);
    e.toe = U(bits, 14, 0) * 60;
    e.cic = S(bits, 16, -29);
    e.omega0 = S(bits, 32, -31) * kSemicircle;
    e.cis = S(bits, 16, -29);
    e.i0 = S(bits, 32, -31) * kSemicircle;
    e.crc = S(bits, 16, -5);
    e.omega = S(bits, 32, -31) * kSemicircle;
    e.omegaDot = S(bits, 24, -43) * kSemicircle;
    e.groupDelay[0] = S(bits, 10, -32);
    if (inav) {
        e.groupDelay[1] = S(bits, 10, -32);
        const int e5bHealth = I(bits, 2), e5bValidity = I(bits, 1);
        const int e1Health = I(bits, 2), e1Validity = I(bits, 1);
        // The health word's bits: E1-B validity 0, E1-B health 1-2, E5b validity 6, E5b
        // health 7-8; data sources: I/NAV, E1-B, E5b.
        e.health = (e5bHealth << 7) | (e5bValidity << 6) | (e1Health << 1) | e1Validity;
        e.dataSources = (1 << 0) | (1 << 2) | (1 << 9);
    } else {
        const int e5aHealth = I(bits, 2), e5aValidity = I(bits, 1);
        // E5a validity 3, E5a health 4-5; data sources: F/NAV, E5a.
        e.health = (e5aHealth << 4) | (e5aValidity << 3);
        e.dataSources = (1 << 1) | (1 << 8);
    }
    if (bits.Overrun()) return std::nullopt;
    return e;
}

}  // namespace

std::optional<KeplerEphemeris> DecodeKeplerEphemeris(Payload payload) {
    const int number = MessageNumber(payload);
    BitReader bits(payload.data(), payload.size());
    bits.Skip(12);
    KeplerEphemeris e;
    e.messageNumber = number;
    switch (number) {
        case 1019:
            e.gnss = Gnss::kGps;
            return DecodeGps(bits, e);
        case 1044:
            e.gnss = Gnss::kQzss;
            return DecodeQzss(bits, e);
        case 1042:
            e.gnss = Gnss::kBeidou;
            return DecodeBeidou(bits, e);
        case 1045:
        case 1046:
            e.gnss = Gnss::kGalileo;
            return DecodeGalileo(bits, e);
        default:
            return std::nullopt;
    }
}

std::optional<GlonassEphemeris> DecodeGlonassEphemeris(Payload payload) {
    if (MessageNumber(payload) != 1020) return std::nullopt;
    BitReader bits(payload.data(), payload.size());
    bits.Skip(12);
    GlonassEphemeris g;
    g.satellite = I(bits, 6);
    g.channel = I(bits, 5) - 7;
    bits.Skip(4);  // almanac health and its availability, P1
    const int hours = I(bits, 5), minutes = I(bits, 6), halfMinutes = I(bits, 1);
    g.frameSeconds = hours * 3600 + minutes * 60 + halfMinutes * 30;
    g.health = I(bits, 1);
    bits.Skip(1);  // P2
    g.tb = I(bits, 7);
    for (int axis = 0; axis < 3; ++axis) {
        g.velocity[axis] = G(bits, 24, -20);
        g.position[axis] = G(bits, 27, -11);
        g.acceleration[axis] = G(bits, 5, -30);
    }
    bits.Skip(1);  // P3
    g.gammaN = G(bits, 11, -40);
    bits.Skip(3);  // P, ln
    g.tauN = G(bits, 22, -30);
    bits.Skip(5);  // delta tau
    g.age = I(bits, 5);
    if (bits.Overrun()) return std::nullopt;
    return g;
}

}  // namespace rtcm
