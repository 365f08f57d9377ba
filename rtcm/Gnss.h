#pragma once
// The satellite systems a stream can carry, and which system a message number belongs to.
#include <cstddef>
#include <optional>
#include <string_view>

namespace rtcm {

enum class Gnss { kGps, kGlonass, kGalileo, kSbas, kQzss, kBeidou, kNavic };
inline constexpr std::size_t kGnssCount = 7;

std::string_view GnssName(Gnss gnss);

// The system of an observation (MSM or legacy) or ephemeris message; none for others.
std::optional<Gnss> GnssOfMessage(int messageNumber);

// 1..7 for the MSM of a system (1071..1137), 0 for any other number.
int MsmKind(int messageNumber);

bool IsLegacyObservation(int messageNumber);
bool IsEphemeris(int messageNumber);

}  // namespace rtcm
