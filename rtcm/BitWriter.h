#pragma once
// Writes big-endian bit fields into a caller's buffer of fixed size, the counterpart of
// BitReader. Writing past the end writes nothing and sets Overflow(), so a writer checks
// once at the end. Bytes are zeroed as the writer enters them.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "rtcm/BitReader.h"

namespace rtcm {

class BitWriter {
  public:
    BitWriter(std::uint8_t* data, std::size_t capacity) : m_data(data), m_bits(capacity * 8) {}

    // The low `width` bits of `value` (at most 64).
    void Unsigned(std::uint64_t value, unsigned width) {
        if (m_pos + width > m_bits) {
            m_overflow = true;
            return;
        }
        while (width > 0) {
            const unsigned room = 8 - static_cast<unsigned>(m_pos & 7);
            const unsigned take = std::min(room, width);
            const auto bits = static_cast<unsigned>((value >> (width - take)) & ((1u << take) - 1));
            std::uint8_t& byte = m_data[m_pos >> 3];
            if (room == 8) byte = 0;
            byte = static_cast<std::uint8_t>(byte | (bits << (room - take)));
            m_pos += take;
            width -= take;
        }
    }

    // Two's complement; the value must fit in `width` bits.
    void Signed(std::int64_t value, unsigned width) {
        Unsigned(static_cast<std::uint64_t>(value), width);
    }

    // An 8-bit character count, then the characters.
    void CountedString(const char* text, std::size_t count) {
        Unsigned(count, 8);
        for (std::size_t i = 0; i < count; ++i) Unsigned(static_cast<unsigned char>(text[i]), 8);
    }

    // The next `width` bits of `from`, unchanged.
    void Copy(BitReader& from, std::size_t width) {
        for (; width >= 64; width -= 64) Unsigned(from.Unsigned(64), 64);
        if (width > 0)
            Unsigned(from.Unsigned(static_cast<unsigned>(width)), static_cast<unsigned>(width));
    }

    std::size_t Position() const { return m_pos; }
    // Whole bytes written, the last one padded with zeros.
    std::size_t Bytes() const { return (m_pos + 7) / 8; }
    bool Overflow() const { return m_overflow; }

  private:
    std::uint8_t* m_data;
    std::size_t m_bits;
    std::size_t m_pos = 0;
    bool m_overflow = false;
};

}  // namespace rtcm
