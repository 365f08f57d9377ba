#pragma once
// RTCM 3 frames with a correct CRC-24Q, for the demo source and the benchmarks.
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

std::uint32_t Crc24q(std::string_view bytes);

// One frame: 0xD3, 10-bit length, the payload (starting with the 12-bit message type), CRC.
std::string MakeRtcm3Frame(unsigned messageType, std::string_view body);

// A burst of frames of about `bytes` bytes in all (at least one frame): a 1005 station
// frame, then 1077-typed frames filled from `seed`.
std::string MakeRtcm3Burst(std::size_t bytes, std::uint32_t seed);

// True when `frame` is one whole frame with a matching CRC.
bool IsValidRtcm3Frame(std::string_view frame);

}  // namespace tools
