#pragma once
// RTCM 3 messages built from chosen values, for the demo source, the benchmarks and the
// tests that need frames of a given shape. Every function returns one whole frame.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Collects big-endian bit fields into bytes, the last byte padded with zeros. A field may be
// wider than its value's 64 bits; the bits above are zeros.
class BitWriter {
  public:
    void Put(std::uint64_t value, unsigned width);
    void PutSigned(std::int64_t value, unsigned width);
    void PutText(const std::string& text);  // an 8-bit count, then the characters
    const std::string& Bytes() const { return m_bytes; }

  private:
    std::string m_bytes;
    unsigned m_bitsUsed = 0;  // in the last byte, 0 when it is full or there is none
};

// The frame around a payload: 0xD3, length, payload, CRC-24Q.
std::string FrameRtcm3(const std::string& payload);

struct StationValues {
    int stationId = 0;
    double x = 0, y = 0, z = 0;  // ECEF, metres
    double antennaHeight = 0;    // 1006 only
};
std::string MakeStationFrame(int messageNumber, const StationValues& station);  // 1005, 1006

struct DescriptorValues {
    int stationId = 0;
    std::string antenna, antennaSerial, receiverType, firmware, receiverSerial;
    int setupId = 0;
};
std::string MakeDescriptorFrame(const DescriptorValues& values);  // 1033

// MSM4 or MSM7 (messageNumber 10x4 or 10x7) with every satellite tracking every signal.
// satellites: numbers 1..64; signals: signal ids 1..32. Observables are filled from seed.
struct MsmValues {
    int messageNumber = 1077;
    int stationId = 0;
    std::uint32_t epochMs = 0;  // as the message carries it (GLONASS: day and time of day)
    bool moreFollow = false;
    std::vector<int> satellites;
    std::vector<int> signalIds;
    std::uint32_t seed = 1;
};
std::string MakeMsmFrame(const MsmValues& values);

// 1230 with biases for the four GLONASS signals.
std::string MakeGlonassBiasFrame(int stationId);

}  // namespace tools
