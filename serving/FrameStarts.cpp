/*
 * Finds RTCM 3 frame starts with a state machine kept across chunks: it searches for the preamble,
 * reads the three header bytes, then skips the payload and CRC that the ten-bit length names.
 * After a frame, the next byte must be a preamble, or the search starts again. Only the first
 * start in each chunk is reported.
 */
#include "serving/FrameStarts.h"

namespace serving {

namespace {
constexpr std::uint8_t kPreamble = 0xd3;
constexpr std::size_t kCrcBytes = 3;
}  // namespace

std::optional<std::size_t> FrameStarts::Next(std::span<const std::uint8_t> chunk) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const std::uint8_t byte = chunk[i];
        ++m_sinceFrame;
        switch (m_state) {
            case State::kBody:
                if (--m_bodyLeft == 0) m_state = State::kHeader, m_headerBytes = 0;
                continue;
            case State::kHeader:
                if (m_headerBytes == 0) {
                    if (byte != kPreamble) {
                        m_state = State::kSearching;
                        break;  // this byte may still start a frame: search from it
                    }
                    if (!first) first = i;
                    m_sinceFrame = 1;
                    m_headerBytes = 1;
                } else if (m_headerBytes == 1) {
                    if ((byte & 0xfc) != 0) {
                        m_state = State::kSearching;
                        continue;
                    }
                    m_lengthHigh = byte & 0x03;
                    m_headerBytes = 2;
                } else {
                    // Example: the header d3 01 02 gives (1 << 8 | 2) + 3 = 261 payload and CRC
                    // bytes still to skip.
                    m_bodyLeft = ((std::size_t(m_lengthHigh) << 8) | byte) + kCrcBytes;
                    m_state = State::kBody;
                }
                continue;
            case State::kSearching:
                break;
        }
        if (byte == kPreamble) {
            // Taken as a frame start until its length leads to a byte that is no preamble.
            if (!first) first = i;
            m_sinceFrame = 1;
            m_state = State::kHeader;
            m_headerBytes = 1;
        }
    }
    // Once more than kRawAfter (8192) bytes have passed since the last start, a chunk with no
    // start reports 0, so clients of a raw stream join at once; an empty chunk never does.
    if (!first && m_sinceFrame > kRawAfter && !chunk.empty()) return 0;
    return first;
}

}  // namespace serving
