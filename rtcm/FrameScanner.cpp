#include "rtcm/FrameScanner.h"

#include <algorithm>
#include <cstring>

#include "rtcm/Crc24q.h"

namespace rtcm {

namespace {

constexpr std::uint8_t kRtcmPreamble = 0xD3;
constexpr std::uint8_t kNmeaStart = '$';
constexpr std::uint8_t kUbxSync1 = 0xB5;
constexpr std::uint8_t kUbxSync2 = 0x62;

bool MayStartFrame(std::uint8_t byte) {
    return byte == kRtcmPreamble || byte == kNmeaStart || byte == kUbxSync1;
}

int HexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void FrameScanner::Reset() {
    m_pendingSize = 0;
    m_counters = {};
}

void FrameScanner::Feed(std::span<const std::uint8_t> bytes) {
    // Bytes held from the last chunk are topped up from this one and scanned in the buffer
    // until the unsettled rest lies wholly in the new bytes; from there the scan reads the
    // caller's bytes in place, so whole frames are never copied.
    while (m_pendingSize > 0) {
        const std::size_t held = m_pendingSize;
        const std::size_t take = std::min(bytes.size(), m_pending.size() - held);
        std::memcpy(m_pending.data() + held, bytes.data(), take);
        m_pendingSize += take;
        const std::size_t settled = Scan({m_pending.data(), m_pendingSize});
        if (settled >= held) {
            m_pendingSize = 0;
            bytes = bytes.subspan(settled - held);
            break;
        }
        std::memmove(m_pending.data(), m_pending.data() + settled, m_pendingSize - settled);
        m_pendingSize -= settled;
        bytes = bytes.subspan(take);
        if (bytes.empty()) return;
    }
    const std::size_t settled = Scan(bytes);
    Keep(bytes.subspan(settled));
}

void FrameScanner::Keep(std::span<const std::uint8_t> bytes) {
    // Scan leaves at most one incomplete frame, which always fits.
    std::memcpy(m_pending.data(), bytes.data(), bytes.size());
    m_pendingSize = bytes.size();
}

std::size_t FrameScanner::Scan(std::span<const std::uint8_t> bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::uint8_t first = bytes[pos];
        if (!MayStartFrame(first)) {
            // Most foreign data has no sync byte: skip to the next one in a single step.
            const auto* start = bytes.data() + pos;
            const auto* end = bytes.data() + bytes.size();
            const auto* next = std::find_if(start, end, MayStartFrame);
            m_counters.foreignBytes += static_cast<std::size_t>(next - start);
            pos += static_cast<std::size_t>(next - start);
            continue;
        }
        const auto rest = bytes.subspan(pos);
        const Candidate candidate = first == kRtcmPreamble ? TryRtcm(rest)
                                    : first == kNmeaStart  ? TryNmea(rest)
                                                           : TryUbx(rest);
        if (candidate.verdict == Verdict::kIncomplete) return pos;
        if (candidate.verdict == Verdict::kReject) {
            ++m_counters.foreignBytes;
            ++pos;
            continue;
        }
        if (first == kRtcmPreamble) {
            ++m_counters.frames;
            m_counters.frameBytes += candidate.size;
            m_sink.OnFrame(rest.subspan(3, candidate.size - 6));
        } else {
            ++(first == kNmeaStart ? m_counters.nmeaSentences : m_counters.ubxFrames);
            m_counters.otherBytes += candidate.size;
        }
        pos += candidate.size;
    }
    return pos;
}

FrameScanner::Candidate FrameScanner::TryRtcm(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return {Verdict::kIncomplete, 0};
    // The six bits above the length are reserved as zero: a cheap first test of a preamble.
    if (bytes[1] & 0xFC) return {Verdict::kReject, 0};
    if (bytes.size() < 3) return {Verdict::kIncomplete, 0};
    const std::size_t length = (static_cast<std::size_t>(bytes[1] & 0x03) << 8) | bytes[2];
    const std::size_t size = length + 6;
    if (bytes.size() < size) return {Verdict::kIncomplete, 0};
    const std::uint32_t expected = (static_cast<std::uint32_t>(bytes[length + 3]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[length + 4]) << 8) |
                                   bytes[length + 5];
    if (Crc24q(bytes.data(), length + 3) != expected) {
        ++m_counters.crcFailures;
        return {Verdict::kReject, 0};
    }
    return {Verdict::kFrame, size};
}

FrameScanner::Candidate FrameScanner::TryNmea(std::span<const std::uint8_t> bytes) {
    // $<printable text>*<two hex digits><CR><LF>, the checksum the XOR of the text.
    std::uint8_t sum = 0;
    std::size_t star = 1;
    for (;; ++star) {
        if (star >= bytes.size()) return {Verdict::kIncomplete, 0};
        const std::uint8_t c = bytes[star];
        if (c == '*') break;
        if (c < 0x20 || c > 0x7E || c == '$' || star >= kMaxNmeaSentence) {
            return {Verdict::kReject, 0};
        }
        sum ^= c;
    }
    if (star == 1) return {Verdict::kReject, 0};
    const std::size_t size = star + 5;
    for (std::size_t i = star + 1; i < std::min(size, bytes.size()); ++i) {
        const bool fits = i <= star + 2   ? HexValue(bytes[i]) >= 0
                          : i == star + 3 ? bytes[i] == '\r'
                                          : bytes[i] == '\n';
        if (!fits) return {Verdict::kReject, 0};
    }
    if (bytes.size() < size) return {Verdict::kIncomplete, 0};
    if (((HexValue(bytes[star + 1]) << 4) | HexValue(bytes[star + 2])) != sum) {
        return {Verdict::kReject, 0};
    }
    return {Verdict::kFrame, size};
}

FrameScanner::Candidate FrameScanner::TryUbx(std::span<const std::uint8_t> bytes) {
    // B5 62, class, id, little-endian length, payload, two Fletcher-8 checksum bytes.
    if (bytes.size() < 2) return {Verdict::kIncomplete, 0};
    if (bytes[1] != kUbxSync2) return {Verdict::kReject, 0};
    if (bytes.size() < 6) return {Verdict::kIncomplete, 0};
    const std::size_t length = bytes[4] | (static_cast<std::size_t>(bytes[5]) << 8);
    if (length > kMaxUbxPayload) return {Verdict::kReject, 0};
    const std::size_t size = length + 8;
    if (bytes.size() < size) return {Verdict::kIncomplete, 0};
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::size_t i = 2; i < size - 2; ++i) {
        a = static_cast<std::uint8_t>(a + bytes[i]);
        b = static_cast<std::uint8_t>(b + a);
    }
    if (a != bytes[size - 2] || b != bytes[size - 1]) return {Verdict::kReject, 0};
    return {Verdict::kFrame, size};
}

}  // namespace rtcm
