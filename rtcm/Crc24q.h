#pragma once
// CRC-24Q as RTCM 3 frames carry it (polynomial 0x1864CFB, initial value 0).
#include <cstddef>
#include <cstdint>

namespace rtcm {

// Uses carry-less multiplication where the processor has it, the tables elsewhere.
std::uint32_t Crc24q(const std::uint8_t* data, std::size_t size);

// The table version alone, for processors without carry-less multiplication; the tests
// check the fast path against it.
std::uint32_t Crc24qTables(const std::uint8_t* data, std::size_t size);

}  // namespace rtcm
