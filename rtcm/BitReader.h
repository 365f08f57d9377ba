#pragma once
// Reads big-endian bit fields from a message payload. Reading past the end yields zeros
// and sets Overrun(), so a decoder checks once at the end instead of before every field.
#include <cstddef>
#include <cstdint>

namespace rtcm {

class BitReader {
  public:
    BitReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_bits(size * 8) {}

    std::uint64_t Unsigned(unsigned width) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i, ++m_pos) {
            value <<= 1;
            if (m_pos < m_bits) value |= (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
        }
        if (m_pos > m_bits) m_overrun = true;
        return value;
    }

    // Two's complement field of `width` bits (at most 64).
    std::int64_t Signed(unsigned width) {
        const std::uint64_t raw = Unsigned(width);
        if (width == 0 || width >= 64) return static_cast<std::int64_t>(raw);
        const std::uint64_t sign = std::uint64_t{1} << (width - 1);
        return static_cast<std::int64_t>((raw ^ sign) - sign);
    }

    void Skip(std::size_t width) {
        m_pos += width;
        if (m_pos > m_bits) m_overrun = true;
    }

    std::size_t Position() const { return m_pos; }
    bool Overrun() const { return m_overrun; }

  private:
    const std::uint8_t* m_data;
    std::size_t m_bits;
    std::size_t m_pos = 0;
    bool m_overrun = false;
};

}  // namespace rtcm
