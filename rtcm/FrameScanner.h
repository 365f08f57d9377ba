#pragma once
// FrameScanner: finds RTCM 3 frames in a byte stream that arrives in chunks of any size.
// A frame is 0xD3, six zero bits, a 10-bit payload length, the payload and its CRC-24Q.
// Damage (a bad CRC, a preamble byte inside other data) costs one byte: the scan resumes
// at the byte after the false preamble. NMEA sentences and UBX frames are recognised by
// their own framing and counted apart from foreign bytes. A frame split across chunks is
// held in a fixed buffer inside the scanner; nothing is allocated while scanning.
// Not thread-safe: one thread feeds it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace rtcm {

struct ScanCounters {
    std::uint64_t frames = 0;         // valid RTCM 3 frames
    std::uint64_t frameBytes = 0;     // bytes in those frames, framing included
    std::uint64_t crcFailures = 0;    // complete frames whose CRC did not match
    std::uint64_t foreignBytes = 0;   // bytes in no recognised frame or sentence
    std::uint64_t nmeaSentences = 0;  // NMEA 0183 sentences with a valid checksum
    std::uint64_t ubxFrames = 0;      // UBX frames with a valid checksum
    std::uint64_t otherBytes = 0;     // bytes in those NMEA sentences and UBX frames
};

class FrameScanner {
  public:
    static constexpr std::size_t kMaxRtcmFrame = 3 + 1023 + 3;
    static constexpr std::size_t kMaxNmeaSentence = 255;
    static constexpr std::size_t kMaxUbxPayload = 8192;

    // Called once for each valid RTCM 3 frame with its payload (without header and CRC).
    // The span is valid only during the call.
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void OnFrame(std::span<const std::uint8_t> payload) = 0;
    };

    explicit FrameScanner(Sink& sink) : m_sink(sink) {}

    void Feed(std::span<const std::uint8_t> bytes);
    // Forgets a partial frame and clears the counters (a new connection).
    void Reset();

    const ScanCounters& Counters() const { return m_counters; }
    // Bytes held back because they may begin a frame that has not fully arrived.
    std::size_t PendingBytes() const { return m_pendingSize; }

  private:
    enum class Verdict { kIncomplete, kFrame, kReject };
    struct Candidate {
        Verdict verdict;
        std::size_t size;  // of the frame, when verdict is kFrame
    };

    // Scans `bytes` and returns how many were settled; the rest may begin a frame.
    std::size_t Scan(std::span<const std::uint8_t> bytes);
    Candidate TryRtcm(std::span<const std::uint8_t> bytes);
    static Candidate TryNmea(std::span<const std::uint8_t> bytes);
    static Candidate TryUbx(std::span<const std::uint8_t> bytes);
    void Keep(std::span<const std::uint8_t> bytes);

    static constexpr std::size_t kPendingCapacity = 8 + kMaxUbxPayload;

    Sink& m_sink;
    ScanCounters m_counters;
    std::array<std::uint8_t, kPendingCapacity> m_pending{};
    std::size_t m_pendingSize = 0;
};

}  // namespace rtcm
