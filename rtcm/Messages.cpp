#include "rtcm/Messages.h"

#include <bit>

#include "rtcm/BitReader.h"

namespace rtcm {

namespace {

// An 8-bit character count, then the characters.
std::string ReadCountedString(BitReader& bits) {
    const auto count = static_cast<std::size_t>(bits.Unsigned(8));
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>(bits.Unsigned(8));
    return text;
}

EpochTime ReadEpoch(BitReader& bits, Gnss gnss, bool msm) {
    EpochTime epoch;
    if (gnss == Gnss::kGlonass) {
        if (msm) {
            // MSM: 3-bit day of week ahead of the 27-bit milliseconds of the day.
            epoch.glonassDay = static_cast<int>(bits.Unsigned(3));
        }
        epoch.milliseconds = static_cast<std::uint32_t>(bits.Unsigned(27));
    } else {
        epoch.milliseconds = static_cast<std::uint32_t>(bits.Unsigned(30));
    }
    return epoch;
}

std::optional<ObservationHeader> DecodeMsmHeader(int number, BitReader& bits) {
    ObservationHeader header;
    header.messageNumber = number;
    header.gnss = *GnssOfMessage(number);
    header.stationId = static_cast<int>(bits.Unsigned(12));
    header.epoch = ReadEpoch(bits, header.gnss, true);
    header.moreFollow = bits.Unsigned(1) != 0;
    // Issue of data station 3, reserved 7, clock steering 2, external clock 2, divergence-
    // free smoothing 1, smoothing interval 3.
    bits.Skip(18);
    const std::uint64_t satelliteMask = bits.Unsigned(64);
    const auto signalMask = static_cast<std::uint32_t>(bits.Unsigned(32));
    header.satelliteMask = satelliteMask;
    header.signalMask = signalMask;
    header.satellites = std::popcount(satelliteMask);
    header.signalCount = std::popcount(signalMask);
    const int cellBits = header.satellites * header.signalCount;
    // The cell mask is at most 64 bits; a larger product is a damaged or foreign message.
    if (cellBits > 64) return std::nullopt;
    header.cells = std::popcount(bits.Unsigned(static_cast<unsigned>(cellBits)));
    if (bits.Overrun()) return std::nullopt;
    return header;
}

std::optional<ObservationHeader> DecodeLegacyHeader(int number, BitReader& bits) {
    ObservationHeader header;
    header.messageNumber = number;
    header.gnss = *GnssOfMessage(number);
    header.stationId = static_cast<int>(bits.Unsigned(12));
    header.epoch = ReadEpoch(bits, header.gnss, false);
    header.moreFollow = bits.Unsigned(1) != 0;
    header.satellites = static_cast<int>(bits.Unsigned(5));
    const int kind = header.gnss == Gnss::kGps ? number - 1000 : number - 1008;
    header.signalCount = kind >= 3 ? 2 : 1;
    header.cells = header.satellites * header.signalCount;
    bits.Skip(4);  // smoothing indicator and interval
    if (bits.Overrun()) return std::nullopt;
    return header;
}

}  // namespace

int MessageNumber(Payload payload) {
    if (payload.size() < 2) return 0;
    return (payload[0] << 4) | (payload[1] >> 4);
}

std::optional<StationPosition> DecodeStationPosition(Payload payload) {
    const int number = MessageNumber(payload);
    if (number != 1005 && number != 1006) return std::nullopt;
    BitReader bits(payload.data(), payload.size());
    bits.Skip(12);
    StationPosition station;
    station.messageNumber = number;
    station.stationId = static_cast<int>(bits.Unsigned(12));
    // ITRF realisation year 6, GPS, GLONASS, Galileo and reference-station indicators 4.
    bits.Skip(10);
    station.ecef.x = static_cast<double>(bits.Signed(38)) * 1e-4;
    bits.Skip(2);  // single receiver oscillator, reserved
    station.ecef.y = static_cast<double>(bits.Signed(38)) * 1e-4;
    bits.Skip(2);  // quarter cycle indicator
    station.ecef.z = static_cast<double>(bits.Signed(38)) * 1e-4;
    if (number == 1006) station.antennaHeight = static_cast<double>(bits.Unsigned(16)) * 1e-4;
    if (bits.Overrun()) return std::nullopt;
    return station;
}

std::optional<StationDescriptors> DecodeDescriptors(Payload payload) {
    const int number = MessageNumber(payload);
    if (number != 1007 && number != 1008 && number != 1033) return std::nullopt;
    BitReader bits(payload.data(), payload.size());
    bits.Skip(12);
    StationDescriptors d;
    d.messageNumber = number;
    d.stationId = static_cast<int>(bits.Unsigned(12));
    d.antenna = ReadCountedString(bits);
    d.antennaSetupId = static_cast<int>(bits.Unsigned(8));
    if (number != 1007) d.antennaSerial = ReadCountedString(bits);
    if (number == 1033) {
        d.receiverType = ReadCountedString(bits);
        d.firmware = ReadCountedString(bits);
        d.receiverSerial = ReadCountedString(bits);
    }
    if (bits.Overrun()) return std::nullopt;
    return d;
}

std::optional<ObservationHeader> DecodeObservationHeader(Payload payload) {
    const int number = MessageNumber(payload);
    const bool msm = MsmKind(number) != 0;
    if (!msm && !IsLegacyObservation(number)) return std::nullopt;
    BitReader bits(payload.data(), payload.size());
    bits.Skip(12);
    return msm ? DecodeMsmHeader(number, bits) : DecodeLegacyHeader(number, bits);
}

std::optional<EphemerisInfo> DecodeEphemeris(Payload payload) {
    const int number = MessageNumber(payload);
    if (!IsEphemeris(number)) return std::nullopt;
    BitReader bits(payload.data(), payload.size());
    bits.Skip(12);
    EphemerisInfo info;
    info.messageNumber = number;
    info.gnss = *GnssOfMessage(number);
    info.satellite = static_cast<int>(bits.Unsigned(number == 1044 ? 4 : 6));
    // Every ephemeris message is far longer than its satellite number: a payload that
    // stops there is cut.
    if (bits.Overrun() || payload.size() < 20) return std::nullopt;
    return info;
}

}  // namespace rtcm
