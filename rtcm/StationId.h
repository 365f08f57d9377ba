#pragma once
// The reference station ID that most messages carry in the 12 bits after their number.
#include <cstdint>
#include <optional>
#include <span>

namespace rtcm {

// Whether a message carries the reference station ID right after its number: the legacy
// observations and system parameters (1001..1013), the station and descriptor messages
// (1005..1008, 1033), 1029 text, 1032 (its non-physical station), the GLONASS biases (1230)
// and every MSM. Ephemerides, network and state-space messages carry none.
bool CarriesStationId(int messageNumber);

// The station ID of a payload of such a message; none for other payloads.
std::optional<int> StationIdOf(std::span<const std::uint8_t> payload);

// Writes `stationId` (0..4095) into a payload of such a message; the CRC is the caller's.
void SetStationId(std::span<std::uint8_t> payload, int stationId);

}  // namespace rtcm
