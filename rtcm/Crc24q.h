#pragma once
// CRC-24Q as RTCM 3 frames carry it (polynomial 0x1864CFB, initial value 0).
#include <cstddef>
#include <cstdint>

namespace rtcm {

std::uint32_t Crc24q(const std::uint8_t* data, std::size_t size);

}  // namespace rtcm
