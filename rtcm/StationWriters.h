#pragma once
// Writers of the station's own messages, the counterparts of DecodeStationPosition and
// DecodeDescriptors. Each writes one whole frame into `frame` and returns its size, or 0
// when a value does not fit its field. Nothing is allocated.
#include <cstddef>

#include "rtcm/FrameWriter.h"
#include "rtcm/Messages.h"

namespace rtcm {

// The longest text a descriptor field may carry; longer texts are cut to it.
inline constexpr std::size_t kMaxDescriptorText = 31;

// 1005 or 1006 as station.messageNumber says (1006 with station.antennaHeight, 0 if unset).
// Coordinates to 0.1 mm within ±13 743 895.3471 m, the height within 0..6.5535 m. The
// station is said to observe GPS, GLONASS and Galileo; the ITRF year is left unset.
std::size_t WriteStationPosition(const StationPosition& station, FrameBuffer& frame);

// 1007, 1008 or 1033 as descriptors.messageNumber says, each with the fields it carries.
std::size_t WriteDescriptors(const StationDescriptors& descriptors, FrameBuffer& frame);

}  // namespace rtcm
