#pragma once
// Decoders of the messages the stream view shows. Each takes a frame's payload (starting
// with the 12-bit message number) and returns nothing when the payload is too short for
// its fields or carries another message number. None allocates except for the strings.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rtcm/Geodetic.h"
#include "rtcm/Gnss.h"

namespace rtcm {

using Payload = std::span<const std::uint8_t>;

// The 12-bit message number at the start of a payload; 0 for a payload shorter than that.
int MessageNumber(Payload payload);

// 1005, 1006: the antenna reference point.
struct StationPosition {
    int messageNumber = 0;
    int stationId = 0;
    Ecef ecef;                            // metres, resolution 0.1 mm
    std::optional<double> antennaHeight;  // metres, 1006 only
};
std::optional<StationPosition> DecodeStationPosition(Payload payload);

// 1007, 1008, 1033: descriptors of the antenna and the receiver (absent fields empty).
struct StationDescriptors {
    int messageNumber = 0;
    int stationId = 0;
    std::string antenna;
    int antennaSetupId = 0;
    std::string antennaSerial;
    std::string receiverType;
    std::string firmware;
    std::string receiverSerial;
};
std::optional<StationDescriptors> DecodeDescriptors(Payload payload);

// The epoch of an observation message as it is sent: milliseconds of the week for GPS,
// Galileo, QZSS, NavIC and SBAS (BeiDou: of the BeiDou week); for GLONASS the day of the
// week (0..6, 7 unknown) and the milliseconds of that Moscow day.
struct EpochTime {
    std::uint32_t milliseconds = 0;
    std::optional<int> glonassDay;
};

// MSM 1071..1137 header, and 1001..1004, 1009..1012 legacy observations (which have no
// signal mask: their signal count is 1 for L1 only and 2 for L1/L2).
struct ObservationHeader {
    int messageNumber = 0;
    int stationId = 0;
    Gnss gnss = Gnss::kGps;
    EpochTime epoch;
    bool moreFollow = false;  // more messages of this epoch follow
    int satellites = 0;
    int signalCount = 0;
    int cells = 0;                    // satellite-signal pairs observed
    std::uint64_t satelliteMask = 0;  // MSM only: bit 63 for satellite 1
    std::uint32_t signalMask = 0;     // MSM only
};
std::optional<ObservationHeader> DecodeObservationHeader(Payload payload);

// 1019, 1020, 1042, 1044, 1045, 1046: which satellite the ephemeris is for.
struct EphemerisInfo {
    int messageNumber = 0;
    Gnss gnss = Gnss::kGps;
    int satellite = 0;  // the number the message carries for its system
};
std::optional<EphemerisInfo> DecodeEphemeris(Payload payload);

}  // namespace rtcm
