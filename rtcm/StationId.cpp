/*
 * Reads and writes the 12-bit reference station ID that follows the 12-bit message number, in the
 * messages listed as carrying one.
 */
#include "rtcm/StationId.h"

#include "rtcm/Gnss.h"
#include "rtcm/Messages.h"

namespace rtcm {

bool CarriesStationId(int messageNumber) {
    if (messageNumber >= 1001 && messageNumber <= 1013) return true;
    switch (messageNumber) {
        case 1029:
        case 1032:
        case 1033:
        case 1230:
            return true;
        default:
            return MsmKind(messageNumber) != 0;
    }
}

std::optional<int> StationIdOf(std::span<const std::uint8_t> payload) {
    if (payload.size() < 3 || !CarriesStationId(MessageNumber(payload))) return std::nullopt;
    // Byte 1's low nibble is the ID's top 4 bits: bytes 0x3A, 0x05 give 0xA05, which is 2565.
    return ((payload[1] & 0x0F) << 8) | payload[2];
}

void SetStationId(std::span<std::uint8_t> payload, int stationId) {
    if (payload.size() < 3) return;
    // Byte 1's high nibble is the message number's low 4 bits and is kept.
    payload[1] = static_cast<std::uint8_t>((payload[1] & 0xF0) | ((stationId >> 8) & 0x0F));
    payload[2] = static_cast<std::uint8_t>(stationId & 0xFF);
}

}  // namespace rtcm
