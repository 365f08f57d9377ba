#pragma once
// Builds one RTCM 3 frame in a fixed buffer: the payload is written at its place behind the
// three header bytes, then SealFrame puts the header in front and the CRC-24Q behind.
#include <array>
#include <cstddef>
#include <cstdint>

#include "rtcm/BitWriter.h"

namespace rtcm {

inline constexpr std::size_t kFrameHeader = 3;
inline constexpr std::size_t kMaxPayload = 1023;
inline constexpr std::size_t kMaxFrame = kFrameHeader + kMaxPayload + 3;

using FrameBuffer = std::array<std::uint8_t, kMaxFrame>;

// A writer for the payload of `frame`.
inline BitWriter PayloadWriter(FrameBuffer& frame) {
    return BitWriter(frame.data() + kFrameHeader, kMaxPayload);
}

// Seals a payload of `payloadBytes` bytes; returns the frame's size, 0 when the payload is
// longer than a frame can carry.
std::size_t SealFrame(FrameBuffer& frame, std::size_t payloadBytes);

// Seals what `payload` (from PayloadWriter) wrote; 0 when it overflowed.
inline std::size_t SealFrame(FrameBuffer& frame, const BitWriter& payload) {
    return payload.Overflow() ? 0 : SealFrame(frame, payload.Bytes());
}

}  // namespace rtcm
