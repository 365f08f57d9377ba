#pragma once
// Writes big-endian bit fields into a caller's buffer of fixed size, the counterpart of
// BitReader. Writing past the end writes nothing and sets Overflow(), so a writer checks
// once at the end. Bytes are zeroed as the writer enters them.
#include <cstddef>
#include <cstdint>
#include <cstring>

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
        if (width > 32) {
            Put(static_cast<std::uint32_t>(value >> 32), width - 32);
            width = 32;
        }
        Put(static_cast<std::uint32_t>(value), width);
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

    // Whole bytes, at a byte boundary (false elsewhere, or when they do not fit).
    bool Bytes(const std::uint8_t* bytes, std::size_t count) {
        if (m_pos % 8 != 0 || m_pos + count * 8 > m_bits) return false;
        std::memcpy(m_data + m_pos / 8, bytes, count);
        m_pos += count * 8;
        return true;
    }

    // The next `width` bits of `from`, unchanged.
    void Copy(BitReader& from, std::size_t width) {
        for (; width >= 32; width -= 32) Unsigned(from.Unsigned(32), 32);
        if (width > 0) {
            Unsigned(from.Unsigned(static_cast<unsigned>(width)), static_cast<unsigned>(width));
        }
    }

    std::size_t Position() const { return m_pos; }
    // Whole bytes written, the last one padded with zeros.
    std::size_t Bytes() const { return (m_pos + 7) / 8; }
    bool Overflow() const { return m_overflow; }

  private:
    // Up to 32 bits through a register: the bits of the byte being filled and the new ones;
    // each byte completed leaves at once, and the byte being filled is kept written too (its
    // low bits zero), so the buffer always holds what was written.
    void Put(std::uint32_t value, unsigned width) {
        if (width == 0) return;
        const unsigned held = static_cast<unsigned>(m_pos % 8);
        std::uint64_t bits = width < 32 ? value & ((std::uint32_t{1} << width) - 1) : value;
        if (held > 0) bits |= static_cast<std::uint64_t>(m_data[m_pos / 8] >> (8 - held)) << width;
        unsigned count = held + width;  // bits in `bits`, at most 39
        std::size_t byte = m_pos / 8;
        m_pos += width;
        for (; count >= 8; count -= 8)
            m_data[byte++] = static_cast<std::uint8_t>(bits >> (count - 8));
        if (count > 0) m_data[byte] = static_cast<std::uint8_t>(bits << (8 - count));
    }

    std::uint8_t* m_data;
    std::size_t m_bits;
    std::size_t m_pos = 0;
    bool m_overflow = false;
};

}  // namespace rtcm
