#include "tools/Rtcm3Messages.h"

#include <cmath>

#include "tools/Rtcm3Frames.h"

namespace tools {

void BitWriter::Put(std::uint64_t value, unsigned width) {
    // A field wider than 64 bits is zeros above the value: a run of padding, say.
    for (unsigned i = width; i-- > 0;) {
        if (m_bitsUsed == 0) m_bytes += '\0';
        if (i < 64 && ((value >> i) & 1u)) {
            m_bytes.back() = static_cast<char>(m_bytes.back() | (0x80 >> m_bitsUsed));
        }
        m_bitsUsed = (m_bitsUsed + 1) % 8;
    }
}

void BitWriter::PutSigned(std::int64_t value, unsigned width) {
    Put(static_cast<std::uint64_t>(value) & ((width < 64 ? (std::uint64_t{1} << width) : 0) - 1),
        width);
}

void BitWriter::PutText(const std::string& text) {
    Put(text.size(), 8);
    for (unsigned char c : text) Put(c, 8);
}

std::string FrameRtcm3(const std::string& payload) {
    std::string frame;
    frame += static_cast<char>(0xD3);
    frame += static_cast<char>((payload.size() >> 8) & 0x03);
    frame += static_cast<char>(payload.size() & 0xFF);
    frame += payload;
    const std::uint32_t crc = Crc24q(frame);
    frame += static_cast<char>((crc >> 16) & 0xFF);
    frame += static_cast<char>((crc >> 8) & 0xFF);
    frame += static_cast<char>(crc & 0xFF);
    return frame;
}

std::string MakeStationFrame(int messageNumber, const StationValues& s) {
    BitWriter w;
    w.Put(static_cast<unsigned>(messageNumber), 12);
    w.Put(static_cast<unsigned>(s.stationId), 12);
    w.Put(0, 6);       // ITRF realisation year
    w.Put(0b1110, 4);  // GPS, GLONASS, Galileo; a physical station
    w.PutSigned(std::llround(s.x * 1e4), 38);
    w.Put(0, 2);
    w.PutSigned(std::llround(s.y * 1e4), 38);
    w.Put(0, 2);
    w.PutSigned(std::llround(s.z * 1e4), 38);
    if (messageNumber == 1006)
        w.Put(static_cast<std::uint64_t>(std::llround(s.antennaHeight * 1e4)), 16);
    return FrameRtcm3(w.Bytes());
}

std::string MakeDescriptorFrame(const DescriptorValues& v) {
    BitWriter w;
    w.Put(1033, 12);
    w.Put(static_cast<unsigned>(v.stationId), 12);
    w.PutText(v.antenna);
    w.Put(static_cast<unsigned>(v.setupId), 8);
    w.PutText(v.antennaSerial);
    w.PutText(v.receiverType);
    w.PutText(v.firmware);
    w.PutText(v.receiverSerial);
    return FrameRtcm3(w.Bytes());
}

std::string MakeMsmFrame(const MsmValues& v) {
    BitWriter w;
    w.Put(static_cast<unsigned>(v.messageNumber), 12);
    w.Put(static_cast<unsigned>(v.stationId), 12);
    w.Put(v.epochMs, 30);
    w.Put(v.moreFollow ? 1 : 0, 1);
    w.Put(0, 18);  // IODS, reserved, clock steering, external clock, smoothing
    std::uint64_t satelliteMask = 0;
    for (int s : v.satellites) satelliteMask |= std::uint64_t{1} << (64 - s);
    std::uint32_t signalMask = 0;
    for (int s : v.signalIds) signalMask |= std::uint32_t{1} << (32 - s);
    w.Put(satelliteMask, 64);
    w.Put(signalMask, 32);
    const std::size_t cells = v.satellites.size() * v.signalIds.size();
    for (std::size_t i = 0; i < cells; ++i) w.Put(1, 1);

    std::uint32_t state = v.seed ? v.seed : 1;
    const auto next = [&state](unsigned width) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint64_t>(state >> (32 - width));
    };
    const bool msm7 = v.messageNumber % 10 == 7;
    const std::size_t sats = v.satellites.size();
    // Satellite data: rough range (ms), extended info (MSM7), rough range modulo 1 ms,
    // rough phase range rate (MSM7); each field for every satellite in turn.
    for (std::size_t i = 0; i < sats; ++i) w.Put(70 + next(3), 8);
    if (msm7)
        for (std::size_t i = 0; i < sats; ++i) w.Put(0, 4);
    for (std::size_t i = 0; i < sats; ++i) w.Put(next(10), 10);
    if (msm7)
        for (std::size_t i = 0; i < sats; ++i) w.Put(next(14), 14);
    // Signal data: fine pseudorange, fine phase range, lock time, half-cycle ambiguity,
    // CNR, fine phase range rate (MSM7); the MSM7 fields are the extended resolutions.
    for (std::size_t i = 0; i < cells; ++i) w.Put(next(msm7 ? 20 : 15), msm7 ? 20 : 15);
    for (std::size_t i = 0; i < cells; ++i) w.Put(next(msm7 ? 24 : 22), msm7 ? 24 : 22);
    for (std::size_t i = 0; i < cells; ++i) w.Put(msm7 ? 600 : 12, msm7 ? 10 : 4);
    for (std::size_t i = 0; i < cells; ++i) w.Put(0, 1);
    for (std::size_t i = 0; i < cells; ++i) w.Put(msm7 ? 40 * 16 + next(8) : 40, msm7 ? 10 : 6);
    if (msm7)
        for (std::size_t i = 0; i < cells; ++i) w.Put(next(15), 15);
    return FrameRtcm3(w.Bytes());
}

std::string MakeGlonassBiasFrame(int stationId) {
    BitWriter w;
    w.Put(1230, 12);
    w.Put(static_cast<unsigned>(stationId), 12);
    w.Put(0, 1);    // alignment indicator
    w.Put(0, 3);    // reserved
    w.Put(0xF, 4);  // biases for L1 C/A, L1 P, L2 C/A and L2 P follow
    for (int bias : {-71, 52, -94, 38}) w.PutSigned(bias, 16);  // 0.02 m units
    return FrameRtcm3(w.Bytes());
}

}  // namespace tools
