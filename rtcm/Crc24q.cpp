#include "rtcm/Crc24q.h"

#include <array>

namespace rtcm {

namespace {

// The 24-bit register is kept in the top of a 32-bit word, so sixteen bytes can be folded in
// per step with sixteen tables (slicing-by-16): the CRC is the decoder's largest cost.
constexpr std::uint32_t kPoly = 0x864CFB00;  // 0x1864CFB without its top bit, shifted up 8

using Table = std::array<std::uint32_t, 256>;

constexpr std::size_t kSlices = 16;

constexpr std::array<Table, kSlices> MakeTables() {
    std::array<Table, kSlices> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ kPoly : crc << 1;
        t[0][i] = crc;
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
        }
    }
    return t;
}

constexpr std::array<Table, kSlices> kTables = MakeTables();

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

}  // namespace

std::uint32_t Crc24q(const std::uint8_t* data, std::size_t size) {
    const auto& t = kTables;
    std::uint32_t crc = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const std::uint32_t a = crc ^ BigEndian32(data + i);
        const std::uint32_t b = BigEndian32(data + i + 4);
        const std::uint32_t c = BigEndian32(data + i + 8);
        const std::uint32_t d = BigEndian32(data + i + 12);
        crc = t[15][a >> 24] ^ t[14][(a >> 16) & 0xFF] ^ t[13][(a >> 8) & 0xFF] ^ t[12][a & 0xFF] ^
              t[11][b >> 24] ^ t[10][(b >> 16) & 0xFF] ^ t[9][(b >> 8) & 0xFF] ^ t[8][b & 0xFF] ^
              t[7][c >> 24] ^ t[6][(c >> 16) & 0xFF] ^ t[5][(c >> 8) & 0xFF] ^ t[4][c & 0xFF] ^
              t[3][d >> 24] ^ t[2][(d >> 16) & 0xFF] ^ t[1][(d >> 8) & 0xFF] ^ t[0][d & 0xFF];
    }
    for (; i < size; ++i) crc = (crc << 8) ^ t[0][(crc >> 24) ^ data[i]];
    return crc >> 8;
}

}  // namespace rtcm
