/*
 * Builds the station's 1005/1006 and 1007/1008/1033 frames field by field through a BitWriter over
 * the caller's frame buffer, then seals each with SealFrame. Every range check comes before any
 * field is written, and a value that fails one yields 0.
 */
#include "rtcm/StationWriters.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace rtcm {

namespace {

constexpr double kMaxCoordinate = 13743895.3471;  // (2^37 - 1) * 0.1 mm

bool FitsCoordinate(double metres) {
    // NaN and infinities fail here, so llround below only gets values that fit in 38 signed bits
    // once scaled to 0.1 mm.
    return std::isfinite(metres) && std::fabs(metres) <= kMaxCoordinate;
}

void Text(BitWriter& bits, const std::string& text) {
    bits.CountedString(text.data(), std::min(text.size(), kMaxDescriptorText));
}

}  // namespace

std::size_t WriteStationPosition(const StationPosition& station, FrameBuffer& frame) {
    const int number = station.messageNumber;
    if (number != 1005 && number != 1006) return 0;
    const Ecef& p = station.ecef;
    if (!FitsCoordinate(p.x) || !FitsCoordinate(p.y) || !FitsCoordinate(p.z)) return 0;
    // The negated range test also rejects NaN; 6.5535 m is the top of the 16-bit field, 65535 ×
    // 0.1 mm.
    const double height = station.antennaHeight.value_or(0);
    if (number == 1006 && !(height >= 0 && height <= 6.5535)) return 0;
    if (station.stationId < 0 || station.stationId > 4095) return 0;
    BitWriter bits = PayloadWriter(frame);
    bits.Unsigned(static_cast<unsigned>(number), 12);
    bits.Unsigned(static_cast<unsigned>(station.stationId), 12);
    bits.Unsigned(0, 6);       // ITRF realisation year
    bits.Unsigned(0b1110, 4);  // GPS, GLONASS, Galileo; a physical station
    // Metres to 0.1 mm units: x = 4075580.1234 m goes out as 40755801234.
    bits.Signed(std::llround(p.x * 1e4), 38);
    bits.Unsigned(0, 2);  // single receiver oscillator, reserved
    bits.Signed(std::llround(p.y * 1e4), 38);
    bits.Unsigned(0, 2);  // quarter cycle indicator
    bits.Signed(std::llround(p.z * 1e4), 38);
    if (number == 1006) bits.Unsigned(static_cast<std::uint64_t>(std::llround(height * 1e4)), 16);
    return SealFrame(frame, bits);
}

std::size_t WriteDescriptors(const StationDescriptors& d, FrameBuffer& frame) {
    const int number = d.messageNumber;
    if (number != 1007 && number != 1008 && number != 1033) return 0;
    // The station ID field is 12 bits and the setup ID field is 8 bits.
    if (d.stationId < 0 || d.stationId > 4095 || d.antennaSetupId < 0 || d.antennaSetupId > 255) {
        return 0;
    }
    BitWriter bits = PayloadWriter(frame);
    bits.Unsigned(static_cast<unsigned>(number), 12);
    bits.Unsigned(static_cast<unsigned>(d.stationId), 12);
    Text(bits, d.antenna);
    bits.Unsigned(static_cast<unsigned>(d.antennaSetupId), 8);
    // 1007 ends after the setup ID; 1008 adds the antenna serial; 1033 adds the receiver fields
    // too.
    if (number != 1007) Text(bits, d.antennaSerial);
    if (number == 1033) {
        Text(bits, d.receiverType);
        Text(bits, d.firmware);
        Text(bits, d.receiverSerial);
    }
    return SealFrame(frame, bits);
}

}  // namespace rtcm
