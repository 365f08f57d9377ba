#include "rtcm/FrameWriter.h"

#include "rtcm/Crc24q.h"

namespace rtcm {

std::size_t SealFrame(FrameBuffer& frame, std::size_t payloadBytes) {
    if (payloadBytes > kMaxPayload) return 0;
    frame[0] = 0xD3;
    frame[1] = static_cast<std::uint8_t>(payloadBytes >> 8);
    frame[2] = static_cast<std::uint8_t>(payloadBytes & 0xFF);
    const std::size_t crcAt = kFrameHeader + payloadBytes;
    const std::uint32_t crc = Crc24q(frame.data(), crcAt);
    frame[crcAt] = static_cast<std::uint8_t>(crc >> 16);
    frame[crcAt + 1] = static_cast<std::uint8_t>(crc >> 8);
    frame[crcAt + 2] = static_cast<std::uint8_t>(crc);
    return crcAt + 3;
}

}  // namespace rtcm
