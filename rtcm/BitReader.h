#pragma once
// Reads big-endian bit fields from a message payload. Reading past the end yields zeros for
// the bits past it and sets Overrun(), so a decoder checks once at the end instead of before
// every field. The data is not copied: it must outlive the reader.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rtcm {

class BitReader {
  public:
    BitReader(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(size), m_bits(size * 8), m_tailAt(size > 8 ? size - 8 : 0) {
        if (size > 0) std::memcpy(m_tail.data(), data + m_tailAt, size - m_tailAt);
    }

    // Up to 64 bits, read a word at a time: the decoders read every field of every frame
    // the relay passes, and a bit at a time that was most of their cost.
    std::uint64_t Unsigned(unsigned width) {
        if (width > 56) {
            const std::uint64_t high = Unsigned(width - 32);
            return (high << 32) | Unsigned(32);
        }
        std::uint64_t value = 0;
        if (width > 0) value = (Word(m_pos >> 3) << (m_pos & 7)) >> (64 - width);
        m_pos += width;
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
    // The eight bytes from `byte` as a big-endian word; past the data, zeros. The last eight
    // bytes come from a zero-padded copy, so that no read goes past the data.
    std::uint64_t Word(std::size_t byte) const {
        std::uint64_t word = 0;
        if (byte + 8 <= m_size) {
            std::memcpy(&word, m_data + byte, 8);
        } else if (byte < m_size) {
            std::memcpy(&word, m_tail.data() + (byte - m_tailAt), 8);
        }
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        return word;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_bits;
    std::size_t m_tailAt;                   // where the padded tail begins in the data
    std::array<std::uint8_t, 16> m_tail{};  // the last (up to) eight bytes, then zeros
    std::size_t m_pos = 0;
    bool m_overrun = false;
};

}  // namespace rtcm
