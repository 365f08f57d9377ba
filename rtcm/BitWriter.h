#pragma once
// Writes big-endian bit fields into a caller's buffer of fixed size, the counterpart of
// BitReader. Writing past the end writes nothing and sets Overflow(), so a writer checks
// once at the end. Bytes are zeroed as the writer enters them.
#include <bit>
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
        Resync();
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
    // Up to 32 bits. Away from the end of the buffer the bits since the last whole 32-bit
    // word are kept in a register and stored as eight bytes (zeros behind them) after each
    // field, with no read of the buffer: a byte at a time, read and written, cost most of the
    // MSM4 conversion. Near the end, a byte at a time. Either way the buffer always holds
    // what was written.
    void Put(std::uint32_t value, unsigned width) {
        if (width == 0) return;
        const std::uint64_t bits = width < 32 ? value & ((std::uint32_t{1} << width) - 1) : value;
        m_pos += width;
        if (m_word + 8 <= m_bits / 8) {
            m_acc |= bits << (64 - m_accBits - width);  // m_accBits + width is below 64
            m_accBits += width;
            std::uint64_t word = m_acc;
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            std::memcpy(m_data + m_word, &word, 8);
            if (m_accBits >= 32) {
                m_word += 4;
                m_acc <<= 32;
                m_accBits -= 32;
            }
            return;
        }
        const std::size_t start = m_pos - width;
        const unsigned held = static_cast<unsigned>(start % 8);
        std::size_t byte = start / 8;
        std::uint64_t acc = bits;
        if (held > 0) acc |= static_cast<std::uint64_t>(m_data[byte] >> (8 - held)) << width;
        unsigned count = held + width;  // bits in `acc`, at most 39
        for (; count >= 8; count -= 8)
            m_data[byte++] = static_cast<std::uint8_t>(acc >> (count - 8));
        if (count > 0) m_data[byte] = static_cast<std::uint8_t>(acc << (8 - count));
        Resync();
    }

    // Points the register at the byte holding the position, after a write that bypassed it.
    void Resync() {
        m_word = m_pos / 8;
        m_accBits = static_cast<unsigned>(m_pos % 8);
        m_acc = m_accBits > 0 ? std::uint64_t{m_data[m_word]} << 56 : 0;
    }

    std::uint8_t* m_data;
    std::size_t m_bits;
    std::size_t m_pos = 0;
    bool m_overflow = false;
    // The register: the bits from byte m_word up to m_pos, at its top.
    std::size_t m_word = 0;
    std::uint64_t m_acc = 0;
    unsigned m_accBits = 0;
};

}  // namespace rtcm
