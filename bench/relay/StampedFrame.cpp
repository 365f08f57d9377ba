/*
 * Builds and parses the stamped RTCM 3 frames of the benchmark stream. AppendStampedBurst cuts a
 * burst into frames, AppendStampedFrame lays out each one's header, stamp, filler and CRC-24Q, and
 * ReadStamp reads the stamp back at the sink. The CRC table and the filler are built once at
 * start-up and only read afterwards.
 */
#include "bench/relay/StampedFrame.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/Rtcm3Frames.h"

namespace bench {

namespace {

// A proprietary message number: no receiver or caster reads meaning into the payload.
constexpr unsigned kMessageType = 4090;

// Entry i is the register after shifting byte value i through the top of a 24-bit CRC, so Crc24q
// handles one byte per lookup; bit 24 is the bit leaving the register.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
        table[i] = crc & 0xFFFFFF;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Filler after the stamp: fixed bytes, since the CRC already shows any damage.
const std::array<unsigned char, 1023> kFiller = [] {
    std::array<unsigned char, 1023> bytes{};
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}();

// Writes the low `bytes` bytes of value, most significant first; higher bytes are dropped.
void PutBigEndian(unsigned char* at, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

std::uint64_t GetBigEndian(const unsigned char* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
    return value;
}

}  // namespace

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::uint32_t Crc24q(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The register's top byte combined with the data byte picks the entry; the rest shifts up
        // eight bits, held to 24.
        crc = ((crc << 8) & 0xFFFFFF) ^ kCrcTable[((crc >> 16) ^ data[i]) & 0xFF];
    }
    return crc;
}

void AppendStampedFrame(std::string& out, const FrameStamp& stamp, std::size_t frameBytes) {
    // Example: frameBytes 100 gives payload 94, which holds 15 stamp bytes and 79 filler bytes,
    // with the CRC over the 97 header and payload bytes written at offsets 97 to 99. frameBytes 5
    // clamps up to 21, which leaves no filler.
    const std::size_t total = std::clamp(frameBytes, kMinFrameBytes, kMaxFrameBytes);
    const std::size_t payload = total - kFrameOverheadBytes;
    const std::size_t start = out.size();
    out.resize(start + total);
    auto* f = reinterpret_cast<unsigned char*>(out.data() + start);
    f[0] = 0xD3;
    // Only the low two bits of byte 1 carry length; its upper six stay zero.
    f[1] = static_cast<unsigned char>((payload >> 8) & 0x03);
    f[2] = static_cast<unsigned char>(payload & 0xFF);
    unsigned char* p = f + 3;
    // The 12-bit message type fills p[0] and the top half of p[1].
    p[0] = static_cast<unsigned char>(kMessageType >> 4);
    p[1] = static_cast<unsigned char>((kMessageType & 0x0F) << 4);
    p[2] = static_cast<unsigned char>(stamp.phase);
    PutBigEndian(p + 3, stamp.sequence, 4);
    PutBigEndian(p + 7, static_cast<std::uint64_t>(stamp.sentNs), 8);
    std::memcpy(p + kStampBytes, kFiller.data(), payload - kStampBytes);
    const std::uint32_t crc = Crc24q(f, payload + 3);
    PutBigEndian(f + 3 + payload, crc, 3);
}

std::uint32_t AppendStampedBurst(std::string& out, Phase phase, std::uint32_t& sequence,
                                 std::int64_t sentNs, std::size_t burstBytes,
                                 std::size_t frameBytes) {
    // At least two minimum frames, so that splitting a short tail leaves two valid frames.
    frameBytes = std::clamp(frameBytes, 2 * kMinFrameBytes, kMaxFrameBytes);
    std::size_t left = std::max(burstBytes, kMinFrameBytes);
    std::uint32_t frames = 0;
    while (left > 0) {
        std::size_t size = std::min(left, frameBytes);
        // A tail too short for a frame is shared with the frame before it.
        if (left - size != 0 && left - size < kMinFrameBytes) size = (left + 1) / 2;
        AppendStampedFrame(out, FrameStamp{phase, sequence++, sentNs}, size);
        left -= size;
        ++frames;
    }
    return frames;
}

std::optional<FrameStamp> ReadStamp(std::string_view frame) {
    // The CRC is not checked here; a short frame, or one with another type or phase byte, yields
    // nothing.
    if (frame.size() < kMinFrameBytes) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(frame.data()) + 3;
    const unsigned type = (static_cast<unsigned>(p[0]) << 4) | (p[1] >> 4);
    if (type != kMessageType) return std::nullopt;
    if (p[2] != static_cast<unsigned char>(Phase::kWarmUp) &&
        p[2] != static_cast<unsigned char>(Phase::kMeasured)) {
        return std::nullopt;
    }
    FrameStamp stamp;
    stamp.phase = static_cast<Phase>(p[2]);
    stamp.sequence = static_cast<std::uint32_t>(GetBigEndian(p + 3, 4));
    stamp.sentNs = static_cast<std::int64_t>(GetBigEndian(p + 7, 8));
    return stamp;
}

bool StampedFramesAreValidRtcm3() {
    // Checks the smallest, a middle and the largest size, each for its exact length, the frame
    // check and a round-tripped sequence.
    for (const std::size_t size : {kMinFrameBytes, std::size_t{500}, kMaxFrameBytes}) {
        std::string frame;
        AppendStampedFrame(frame, FrameStamp{Phase::kMeasured, 77, MonotonicNs()}, size);
        if (frame.size() != size || !tools::IsValidRtcm3Frame(frame)) return false;
        const auto stamp = ReadStamp(frame);
        if (!stamp || stamp->sequence != 77) return false;
    }
    return true;
}

}  // namespace bench
