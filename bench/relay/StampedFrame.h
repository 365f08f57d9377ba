#pragma once
// The benchmark stream: valid RTCM 3 frames (CRC-24Q) whose payload carries a phase, a
// sequence number and the CLOCK_MONOTONIC time the burst was handed to the socket, so that
// the sink can tell, per frame, loss, damage and latency. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

enum class Phase : std::uint8_t {
    kWarmUp = 1,    // sent until the path is open; never counted
    kMeasured = 2,  // the frames every figure is computed from
};

struct FrameStamp {
    Phase phase = Phase::kMeasured;
    std::uint32_t sequence = 0;  // 0, 1, 2... within the measured phase
    std::int64_t sentNs = 0;     // CLOCK_MONOTONIC
};

inline constexpr std::size_t kFrameOverheadBytes = 6;  // 0xD3, 10-bit length, CRC-24Q
inline constexpr std::size_t kStampBytes = 15;         // type and phase, sequence, time
inline constexpr std::size_t kMinFrameBytes = kFrameOverheadBytes + kStampBytes;
inline constexpr std::size_t kMaxFrameBytes = kFrameOverheadBytes + 1023;

// Nanoseconds on CLOCK_MONOTONIC, the clock both ends of the harness stamp with.
std::int64_t MonotonicNs();

// CRC-24Q by table: the sink checks every byte of a fast stream with it.
std::uint32_t Crc24q(const unsigned char* data, std::size_t size);

// Appends one frame of frameBytes bytes in all (clamped to the valid frame sizes).
void AppendStampedFrame(std::string& out, const FrameStamp& stamp, std::size_t frameBytes);

// Appends frames of about frameBytes each that together make exactly burstBytes (at least
// one frame; a burst shorter than one frame becomes one frame of the minimum size). Every
// frame gets the next sequence number from `sequence` and the same send time. Returns the
// number of frames.
std::uint32_t AppendStampedBurst(std::string& out, Phase phase, std::uint32_t& sequence,
                                 std::int64_t sentNs, std::size_t burstBytes,
                                 std::size_t frameBytes);

// The stamp of a whole frame whose CRC has been checked; empty when the payload is not ours.
std::optional<FrameStamp> ReadStamp(std::string_view frame);

// True when the stamped frames pass the program's own RTCM 3 frame check, so that the
// table CRC above agrees with the one the relay's peers use.
bool StampedFramesAreValidRtcm3();

}  // namespace bench
