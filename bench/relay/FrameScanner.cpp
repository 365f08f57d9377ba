/*
 * Pulls whole frames out of bytes buffered across reads: Feed appends to m_pending and calls Next
 * repeatedly, then drops the bytes Next consumed.
 */
#include "bench/relay/FrameScanner.h"

#include <cstring>

namespace bench {

std::size_t FrameScanner::Next(std::size_t at) {
    m_found = false;
    const std::size_t available = m_pending.size() - at;
    if (available == 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(m_pending.data() + at);
    // Bytes before the next start byte are skipped in one step, or all of them when none is
    // present, and counted as damaged.
    if (p[0] != 0xD3) {
        const void* start = std::memchr(p, 0xD3, available);
        const std::size_t skipped =
            start ? static_cast<std::size_t>(static_cast<const unsigned char*>(start) - p)
                  : available;
        m_damagedBytes += skipped;
        return skipped;
    }
    if (available < 3) return 0;
    // The length is 10 bits: the low two bits of byte 1 and all of byte 2. For example, 0x01 and
    // 0x2C give 300.
    const std::size_t payload = (static_cast<std::size_t>(p[1] & 0x03) << 8) | p[2];
    const std::size_t total = payload + kFrameOverheadBytes;
    if (available < total) return 0;
    const std::uint32_t crc = (static_cast<std::uint32_t>(p[payload + 3]) << 16) |
                              (static_cast<std::uint32_t>(p[payload + 4]) << 8) | p[payload + 5];
    // The CRC covers the 3 header bytes and the payload, and is compared with the 3 bytes after
    // them. The frame must also carry a readable stamp.
    if (Crc24q(p, payload + 3) == crc) {
        if (const auto stamp = ReadStamp({m_pending.data() + at, total})) {
            m_found = true;
            m_stamp = *stamp;
            return total;
        }
    }
    // Not a frame of ours after all: step past this start byte and look again.
    ++m_invalidFrames;
    // Stepping one byte instead of `total` keeps a real start byte inside the rejected span
    // findable.
    ++m_damagedBytes;
    return 1;
}

}  // namespace bench
