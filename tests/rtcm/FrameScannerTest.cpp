// The frame scanner over damaged and split streams: every valid frame is found exactly
// once, and every other byte is counted as foreign, however the bytes are cut into chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtcm/FrameScanner.h"
#include "rtcm/Messages.h"
#include "tools/Rtcm3Messages.h"

namespace {

struct Recorder : rtcm::FrameScanner::Sink {
    std::vector<int> numbers;
    void OnFrame(std::span<const std::uint8_t> payload) override {
        numbers.push_back(rtcm::MessageNumber(payload));
    }
};

std::string Station(int id = 1234) {
    return tools::MakeStationFrame(1005, {id, -2148744.4, 4426641.2, 4044655.9});
}

std::string Msm(int satellites = 8) {
    tools::MsmValues v;
    v.stationId = 1234;
    for (int s = 1; s <= satellites; ++s) v.satellites.push_back(s);
    v.signalIds = {2, 15};
    return tools::MakeMsmFrame(v);
}

// A frame carrying the longest payload the 10-bit length allows.
std::string Longest() {
    tools::BitWriter w;
    w.Put(4090, 12);
    while (w.Bytes().size() < 1023) w.Put(0xA5, 8);
    return tools::FrameRtcm3(w.Bytes());
}

std::string WithBadCrc(std::string frame) {
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}

std::string Nmea() {
    return "$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n";
}

std::string Ubx() {
    // UBX-NAV-EOE (class 01, id 61) with a 4-byte payload; checksum computed by hand.
    std::string f("\xB5\x62\x01\x61\x04\x00\x10\x27\x00\x00", 10);
    std::uint8_t a = 0, b = 0;
    for (std::size_t i = 2; i < f.size(); ++i) {
        a = static_cast<std::uint8_t>(a + static_cast<std::uint8_t>(f[i]));
        b = static_cast<std::uint8_t>(b + a);
    }
    return f + static_cast<char>(a) + static_cast<char>(b);
}

struct Case {
    const char* name;
    std::string stream;
    std::vector<int> frames;
    std::uint64_t crcFailures;
    std::uint64_t foreign;
    std::uint64_t nmea = 0;
    std::uint64_t ubx = 0;
    std::size_t pending = 0;  // bytes held at the end, waiting for the rest of a frame
};

std::vector<Case> Cases() {
    const std::string garbage = "\x01\x02hello\xFF\x00";
    const std::string cut = Msm().substr(0, 40);
    return {
        {"clean", Station() + Msm() + Station(), {1005, 1077, 1005}, 0, 0},
        {"garbage before", garbage + Station(), {1005}, 0, garbage.size()},
        {"garbage between", Station() + garbage + Msm(), {1005, 1077}, 0, garbage.size()},
        // A lone preamble: its length field points into the next frame, whose bytes are
        // then scanned again from the byte after the false preamble.
        {"stray preamble", Station() + "\xD3" + Msm(), {1005, 1077}, 0, 1},
        {"stray preamble and length", std::string("\xD3\x00\x05", 3) + Msm(), {1077}, 1, 3},
        {"bad crc", Station() + WithBadCrc(Msm()) + Station(2), {1005, 1005}, 1, Msm().size()},
        {"longest payload", Station() + Longest() + Station(), {1005, 4090, 1005}, 0, 0},
        {"cut at the end", Station() + cut, {1005}, 0, 0, 0, 0, cut.size()},
        {"reserved bits set", std::string("\xD3\x40\x13", 3) + Station(), {1005}, 0, 3},
        {"nmea and ubx between", Station() + Nmea() + Ubx() + Msm(), {1005, 1077}, 0, 0, 1, 1},
        {"nmea with bad checksum", Nmea().replace(5, 1, "X") + Station(), {1005}, 0, Nmea().size()},
        {"only garbage", std::string(3000, '\x55'), {}, 0, 3000},
    };
}

void Check(const Case& c, const rtcm::FrameScanner& scanner, const Recorder& seen,
           const std::string& how) {
    const auto& n = scanner.Counters();
    EXPECT_EQ(seen.numbers, c.frames) << c.name << how;
    EXPECT_EQ(n.crcFailures, c.crcFailures) << c.name << how;
    EXPECT_EQ(n.foreignBytes, c.foreign) << c.name << how;
    EXPECT_EQ(n.nmeaSentences, c.nmea) << c.name << how;
    EXPECT_EQ(n.ubxFrames, c.ubx) << c.name << how;
    EXPECT_EQ(scanner.PendingBytes(), c.pending) << c.name << how;
    // Every byte is accounted for exactly once.
    EXPECT_EQ(n.frameBytes + n.foreignBytes + n.otherBytes + scanner.PendingBytes(),
              c.stream.size())
        << c.name << how;
}

void Feed(rtcm::FrameScanner& scanner, const std::string& bytes) {
    scanner.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(FrameScanner, FindsFramesInDamagedStreamsWhole) {
    for (const Case& c : Cases()) {
        Recorder seen;
        rtcm::FrameScanner scanner(seen);
        Feed(scanner, c.stream);
        Check(c, scanner, seen, " (one chunk)");
    }
}

TEST(FrameScanner, FindsTheSameFramesWhereverTheStreamIsSplit) {
    for (const Case& c : Cases()) {
        for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
            Recorder seen;
            rtcm::FrameScanner scanner(seen);
            Feed(scanner, c.stream.substr(0, cut));
            Feed(scanner, c.stream.substr(cut));
            Check(c, scanner, seen, " (split at " + std::to_string(cut) + ")");
            if (HasFailure()) return;
        }
        Recorder seen;
        rtcm::FrameScanner scanner(seen);
        for (char byte : c.stream) Feed(scanner, std::string(1, byte));
        Check(c, scanner, seen, " (byte by byte)");
    }
}

TEST(FrameScanner, ResetForgetsAPartialFrame) {
    Recorder seen;
    rtcm::FrameScanner scanner(seen);
    Feed(scanner, Msm().substr(0, 30));
    scanner.Reset();
    Feed(scanner, Station());
    EXPECT_EQ(seen.numbers, std::vector<int>{1005});
    EXPECT_EQ(scanner.Counters().foreignBytes, 0u);
}

}  // namespace
