#include "tools/Rtcm3Frames.h"

#include <algorithm>

namespace tools {

std::uint32_t Crc24q(std::string_view bytes) {
    std::uint32_t crc = 0;
    for (unsigned char byte : bytes) {
        crc ^= static_cast<std::uint32_t>(byte) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

std::string MakeRtcm3Frame(unsigned messageType, std::string_view body) {
    std::string payload;
    payload += static_cast<char>((messageType >> 4) & 0xFF);
    payload += static_cast<char>(((messageType & 0x0F) << 4) |
                                 (body.empty() ? 0 : (static_cast<unsigned char>(body[0]) & 0x0F)));
    if (body.size() > 1) payload.append(body.substr(1));
    payload.resize(std::min<std::size_t>(payload.size(), 1023));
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

std::string MakeRtcm3Burst(std::size_t bytes, std::uint32_t seed) {
    std::string burst = MakeRtcm3Frame(1005, std::string(18, '\x11'));
    std::uint32_t state = seed ? seed : 1;
    while (burst.size() < bytes) {
        const std::size_t room = bytes - burst.size();
        const std::size_t bodySize = std::clamp<std::size_t>(room > 9 ? room - 7 : 2, 2, 400);
        std::string body(bodySize, '\0');
        for (char& c : body) {
            state = state * 1664525u + 1013904223u;  // any fill will do; keep it repeatable
            c = static_cast<char>(state >> 24);
        }
        burst += MakeRtcm3Frame(1077, body);
    }
    return burst;
}

bool IsValidRtcm3Frame(std::string_view frame) {
    if (frame.size() < 6 || static_cast<unsigned char>(frame[0]) != 0xD3) return false;
    const std::size_t length =
        ((static_cast<unsigned char>(frame[1]) & 0x03) << 8) | static_cast<unsigned char>(frame[2]);
    if (frame.size() != length + 6) return false;
    const std::uint32_t crc = (static_cast<unsigned char>(frame[length + 3]) << 16) |
                              (static_cast<unsigned char>(frame[length + 4]) << 8) |
                              static_cast<unsigned char>(frame[length + 5]);
    return Crc24q(frame.substr(0, length + 3)) == crc;
}

}  // namespace tools
