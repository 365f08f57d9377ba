// The shaper over a stream of every kind of piece (observations, station messages, an
// ephemeris, NMEA, noise with a false preamble), with each option alone and all together,
// delivered in every chunking: what goes out must not depend on where the chunks were cut.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "rtcm/FrameScanner.h"
#include "rtcm/Messages.h"
#include "rtcm/Msm4Writer.h"
#include "rtcm/Shaper.h"
#include "rtcm/StationId.h"
#include "tools/Rtcm3Messages.h"

namespace {

using rtcm::ShapingOptions;
using rtcm::TimePoint;

constexpr int kStreamId = 7;

struct Piece {
    std::string bytes;
    int number = 0;  // 0: not an RTCM frame
};

std::string Msm(int number, std::uint32_t seed) {
    tools::MsmValues v;
    v.messageNumber = number;
    v.stationId = kStreamId;
    v.epochMs = 345600000;
    v.satellites = {2, 5, 13, 29};
    v.signalIds = {2, 16};
    v.seed = seed;
    return tools::MakeMsmFrame(v);
}

// An ephemeris-sized 1019, which carries no station ID.
std::string Ephemeris() {
    tools::BitWriter w;
    w.Put(1019, 12);
    w.Put(5, 6);
    w.Put(0, 470);
    return tools::FrameRtcm3(w.Bytes());
}

std::vector<Piece> Stream() {
    return {
        {"\x01\x02\xD3\x00", 0},  // noise with a false preamble
        {tools::MakeStationFrame(1006, {kStreamId, 100.0, 200.0, 300.0, 0.1}), 1006},
        {tools::MakeDescriptorFrame({kStreamId, "ROUGH", "1", "RX", "1.0", "2", 0}), 1033},
        {Msm(1077, 1), 1077},
        {"$GPGGA,1*5A\r\n", 0},
        {Msm(1087, 2), 1087},
        {Msm(1074, 3), 1074},
        {tools::MakeGlonassBiasFrame(kStreamId), 1230},
        {Ephemeris(), 1019},
        {std::string("\xD3\xFF\x00", 3), 0},  // a preamble whose reserved bits are not zero
        {Msm(1127, 4), 1127},
    };
}

std::string Join(const std::vector<Piece>& pieces) {
    std::string all;
    for (const auto& p : pieces) all += p.bytes;
    return all;
}

std::string WithStationId(const std::string& frame, int id) {
    std::string payload = frame.substr(3, frame.size() - 6);
    rtcm::SetStationId({reinterpret_cast<std::uint8_t*>(payload.data()), payload.size()}, id);
    return tools::FrameRtcm3(payload);
}

std::string AsMsm4(const std::string& frame, std::optional<int> id) {
    rtcm::FrameBuffer out;
    const std::size_t size = rtcm::WriteMsm4(
        {reinterpret_cast<const std::uint8_t*>(frame.data()) + 3, frame.size() - 6}, id, out);
    return {out.begin(), out.begin() + static_cast<long>(size)};
}

// The frames of a shaped stream, each with its payload.
struct FrameList : rtcm::FrameScanner::Sink {
    std::vector<std::string> payloads;
    void OnFrame(std::span<const std::uint8_t> p) override {
        payloads.emplace_back(p.begin(), p.end());
    }
    std::vector<int> Numbers() const {
        std::vector<int> n;
        for (const auto& p : payloads) {
            n.push_back(
                rtcm::MessageNumber({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()}));
        }
        return n;
    }
};

FrameList FramesOf(const std::string& bytes, rtcm::ScanCounters* counters = nullptr) {
    FrameList list;
    rtcm::FrameScanner scanner(list);
    scanner.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (counters) *counters = scanner.Counters();
    return list;
}

rtcm::Payload P(const std::string& payload) {
    return {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()};
}

// Shapes `input` cut into chunks of the given sizes (the last one repeated), all at one time.
std::string ShapeInChunks(const ShapingOptions& options, const std::string& input,
                          const std::vector<std::size_t>& sizes) {
    rtcm::Shaper shaper(options);
    std::string out;
    const TimePoint now{};
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < input.size(); ++i) {
        const std::size_t size = std::min(sizes[std::min(i, sizes.size() - 1)], input.size() - pos);
        shaper.Shape({reinterpret_cast<const std::uint8_t*>(input.data()) + pos, size}, now, out);
        pos += size;
    }
    EXPECT_EQ(shaper.PendingBytes(), 0u);
    return out;
}

// Removes the frames of the given numbers (the injected ones) from a shaped stream.
std::string Without(const std::string& shaped, const std::vector<int>& numbers) {
    std::string rest;
    std::size_t pos = 0;
    while (pos < shaped.size()) {
        const auto byte = static_cast<std::uint8_t>(shaped[pos]);
        if (byte == 0xD3 && pos + 6 <= shaped.size()) {
            const std::size_t length = ((static_cast<std::size_t>(shaped[pos + 1]) & 3) << 8) |
                                       static_cast<std::uint8_t>(shaped[pos + 2]);
            if (pos + length + 6 <= shaped.size()) {
                const std::string frame = shaped.substr(pos, length + 6);
                if (frame == tools::FrameRtcm3(frame.substr(3, length))) {
                    const int number = rtcm::MessageNumber(P(frame.substr(3, length)));
                    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
                        rest += frame;
                    pos += frame.size();
                    continue;
                }
            }
        }
        rest += shaped[pos++];
    }
    return rest;
}

struct OptionCase {
    const char* name;
    std::function<void(ShapingOptions&)> set;
    // The stream as this option should send it, injected frames aside.
    std::function<std::string(const Piece&)> expect;
    std::vector<int> injected;
    // Checks on the injected frames of the one-chunk output.
    std::function<void(const FrameList&)> check;
};

const ShapingOptions kAll = [] {
    ShapingOptions o;
    o.messages = {1074, 1084, 1006, 1033, 1230, 1019};
    o.setPosition = true;
    o.position = {-2148744.3971, 4426641.2028, 4044655.8569};
    o.antennaHeight = 1.5;
    o.setDescriptors = true;
    o.antenna = "TRM59800.00     SCIS";
    o.antennaSetupId = 2;
    o.antennaSerial = "5000118376";
    o.receiverType = "SEPT POLARX5";
    o.firmware = "5.4.0";
    o.receiverSerial = "3056123";
    o.send1008 = true;
    o.stationId = 2001;
    o.msm4 = true;
    o.dropOther = true;
    return o;
}();

void CheckPosition(const FrameList& frames, int id, int number) {
    int seen = 0;
    for (const auto& p : frames.payloads) {
        const auto s = rtcm::DecodeStationPosition(P(p));
        if (!s) continue;
        ++seen;
        EXPECT_EQ(s->messageNumber, number);
        EXPECT_EQ(s->stationId, id);
        EXPECT_NEAR(s->ecef.x, kAll.position.x, 0.5e-4);
        EXPECT_NEAR(s->ecef.y, kAll.position.y, 0.5e-4);
        EXPECT_NEAR(s->ecef.z, kAll.position.z, 0.5e-4);
        if (number == 1006) {
            EXPECT_NEAR(*s->antennaHeight, 1.5, 0.5e-4);
        }
    }
    EXPECT_EQ(seen, 1);
}

void CheckDescriptors(const FrameList& frames, int id, std::vector<int> numbers) {
    std::vector<int> seen;
    for (const auto& p : frames.payloads) {
        const auto d = rtcm::DecodeDescriptors(P(p));
        if (!d) continue;
        seen.push_back(d->messageNumber);
        EXPECT_EQ(d->stationId, id);
        EXPECT_EQ(d->antenna, kAll.antenna);
        EXPECT_EQ(d->antennaSetupId, 2);
        EXPECT_EQ(d->antennaSerial, kAll.antennaSerial);
        if (d->messageNumber == 1033) {
            EXPECT_EQ(d->receiverType, kAll.receiverType);
            EXPECT_EQ(d->firmware, kAll.firmware);
            EXPECT_EQ(d->receiverSerial, kAll.receiverSerial);
        }
    }
    EXPECT_EQ(seen, numbers);
}

bool IsMsm57(int number) {
    const int kind = rtcm::MsmKind(number);
    return kind >= 5;
}

TEST(Shaper, EachOptionAloneAndAllTogetherInEveryChunking) {
    const auto pieces = Stream();
    const std::string input = Join(pieces);
    const OptionCase cases[] = {
        {"no option: every byte as it came",
         [](ShapingOptions&) {},
         [](const Piece& p) { return p.bytes; },
         {},
         nullptr},
        {"messages",
         [](ShapingOptions& o) {
             o.messages = {1077, 1230, 4095, -1, 5000};
         },
         [](const Piece& p) {
             return p.number == 0 || p.number == 1077 || p.number == 1230 ? p.bytes : "";
         },
         {},
         nullptr},
        {"position (1006)",
         [](ShapingOptions& o) {
             o.setPosition = true;
             o.position = kAll.position;
             o.antennaHeight = 1.5;
         },
         [](const Piece& p) { return p.number == 1006 ? "" : p.bytes; },
         {1006},
         [](const FrameList& f) { CheckPosition(f, kStreamId, 1006); }},
        {"position (1005: no antenna height)",
         [](ShapingOptions& o) {
             o.setPosition = true;
             o.position = kAll.position;
         },
         [](const Piece& p) { return p.number == 1006 ? "" : p.bytes; },
         {1005},
         [](const FrameList& f) { CheckPosition(f, kStreamId, 1005); }},
        {"descriptors",
         [](ShapingOptions& o) {
             o = kAll;
             o.messages.clear();
             o.setPosition = o.msm4 = o.dropOther = false;
             o.stationId.reset();
         },
         [](const Piece& p) { return p.number == 1033 ? "" : p.bytes; },
         {1033, 1008},
         [](const FrameList& f) {
             CheckDescriptors(f, kStreamId, {1033, 1008});
         }},
        {"station ID",
         [](ShapingOptions& o) { o.stationId = 2001; },
         [](const Piece& p) {
             return rtcm::CarriesStationId(p.number) ? WithStationId(p.bytes, 2001) : p.bytes;
         },
         {},
         nullptr},
        {"MSM4",
         [](ShapingOptions& o) { o.msm4 = true; },
         [](const Piece& p) { return IsMsm57(p.number) ? AsMsm4(p.bytes, {}) : p.bytes; },
         {},
         nullptr},
        {"other bytes left out",
         [](ShapingOptions& o) { o.dropOther = true; },
         [](const Piece& p) { return p.number ? p.bytes : ""; },
         {},
         nullptr},
        {"all together",
         [](ShapingOptions& o) { o = kAll; },
         [](const Piece& p) -> std::string {
             // 1077 and 1087 kept as the MSM4 they become; 1127 (MSM7 of BeiDou) is not listed.
             switch (p.number) {
                 case 1077:
                 case 1087:
                     return AsMsm4(p.bytes, 2001);
                 case 1074:
                 case 1230:
                     return WithStationId(p.bytes, 2001);
                 case 1019:
                     return p.bytes;
                 default:
                     return "";
             }
         },
         {1006, 1033, 1008},
         [](const FrameList& f) {
             CheckPosition(f, 2001, 1006);
             CheckDescriptors(f, 2001, {1033, 1008});
         }},
    };
    // Chunk sizes: the whole stream, one byte at a time, and sizes that cut frames anywhere.
    const std::vector<std::vector<std::size_t>> chunkings = {
        {input.size()}, {1}, {2}, {3}, {7}, {64}, {5, 200, 1, 1, 333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapingOptions options;
        c.set(options);
        std::string expected;
        for (const auto& p : pieces) expected += c.expect(p);
        const std::string whole = ShapeInChunks(options, input, {input.size()});
        EXPECT_EQ(Without(whole, c.injected), expected);
        if (c.check) c.check(FramesOf(whole));
        // Every chunking sends the same, and the injected frames once (all at one time).
        for (const auto& sizes : chunkings) {
            SCOPED_TRACE(sizes.front());
            const std::string shaped = ShapeInChunks(options, input, sizes);
            EXPECT_EQ(Without(shaped, c.injected), expected);
            EXPECT_EQ(FramesOf(shaped).payloads.size(), FramesOf(whole).payloads.size());
        }
        // A cut at every byte: two chunks.
        for (std::size_t cut = 1; cut < input.size(); ++cut) {
            const std::string shaped = ShapeInChunks(options, input, {cut, input.size()});
            if (Without(shaped, c.injected) != expected) {
                ADD_FAILURE() << "cut at " << cut;
                break;
            }
        }
    }
}

TEST(Shaper, AFrameIsSentAsSoonAsItsLastByteArrives) {
    ShapingOptions options;
    options.msm4 = true;
    rtcm::Shaper shaper(options);
    const std::string frame = Msm(1077, 9);
    std::string out;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        shaper.Shape({reinterpret_cast<const std::uint8_t*>(frame.data()) + i, 1}, TimePoint{},
                     out);
        EXPECT_EQ(out.empty(), i + 1 < frame.size()) << i;
    }
    EXPECT_EQ(out, AsMsm4(frame, {}));
}

TEST(Shaper, PositionAndDescriptorsOnTheirSchedule) {
    ShapingOptions options = kAll;
    options.messages.clear();
    options.stationId.reset();
    options.positionEvery = 10;
    options.descriptorEvery = 30;
    options.send1008 = false;
    rtcm::Shaper shaper(options);
    const std::string noise = "no station ID yet";
    const std::string second = Msm(1077, 1);
    std::string out;
    std::vector<int> positionsAt;
    std::vector<int> descriptorsAt;
    const TimePoint start{};
    for (int t = 0; t < 65; ++t) {
        const std::string& chunk = t < 3 ? noise : second;
        out.clear();
        // Chunks arrive a little after each second, as they do from a receiver.
        shaper.Shape({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()},
                     start + std::chrono::milliseconds(t * 1000 + (t * 37) % 200), out);
        for (int number : FramesOf(out).Numbers()) {
            if (number == 1006) positionsAt.push_back(t);
            if (number == 1033) descriptorsAt.push_back(t);
        }
    }
    // Nothing before the stream has shown its station ID; then every 10 s and 30 s.
    EXPECT_EQ(positionsAt, (std::vector<int>{3, 13, 23, 33, 43, 53, 63}));
    EXPECT_EQ(descriptorsAt, (std::vector<int>{3, 33, 63}));
}

TEST(Shaper, ResetForgetsAPartialFrame) {
    ShapingOptions options;
    options.dropOther = true;
    rtcm::Shaper shaper(options);
    const std::string frame = Msm(1077, 1);
    std::string out;
    shaper.Shape({reinterpret_cast<const std::uint8_t*>(frame.data()), 20}, TimePoint{}, out);
    EXPECT_EQ(shaper.PendingBytes(), 20u);
    shaper.Reset();
    shaper.Shape({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()}, TimePoint{},
                 out);
    EXPECT_EQ(out, frame);
}

}  // namespace
