// Rates, ages, late marks, silences and the stream's verdict, on a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtcm/StreamMonitor.h"
#include "tools/Rtcm3Messages.h"

namespace {

using namespace std::chrono_literals;
using rtcm::Milliseconds;
using rtcm::TimePoint;

const TimePoint kStart = TimePoint{} + 1000h;

void Feed(rtcm::StreamMonitor& m, const std::string& bytes, TimePoint at) {
    m.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, at);
}

std::string Msm(int number, std::uint32_t epochMs, std::vector<int> satellites,
                bool moreFollow = false) {
    tools::MsmValues v;
    v.messageNumber = number;
    v.stationId = 7;
    v.epochMs = epochMs;
    v.moreFollow = moreFollow;
    v.satellites = std::move(satellites);
    v.signalIds = {2, 15};
    return tools::MakeMsmFrame(v);
}

std::string Station() {
    return tools::MakeStationFrame(1006, {7, -2148744.4, 4426641.2, 4044655.9, 1.2});
}

TEST(StreamMonitor, IntervalIsTheMedianOfRecentArrivals) {
    // Arrival times in ms after the start -> the interval shown afterwards.
    struct Case {
        const char* name;
        std::vector<int> arrivals;
        std::optional<Milliseconds> interval;
    };
    const Case cases[] = {
        {"one arrival", {0}, std::nullopt},
        {"steady 1 Hz", {0, 1000, 2000, 3000}, 1000ms},
        {"one gap does not move it", {0, 1000, 2000, 8000, 9000, 10000}, 1000ms},
        {"jitter", {0, 980, 2000, 3000, 3990, 5020}, 1000ms},
        {"rate changes: the recent ones win", {0, 5000, 10000, 11000, 12000, 13000, 14000}, 1000ms},
        {"frames of one burst are one arrival", {0, 10, 20, 10000, 10010, 10020, 20000}, 10000ms},
    };
    for (const Case& c : cases) {
        rtcm::StreamMonitor m;
        for (int at : c.arrivals) Feed(m, Station(), kStart + Milliseconds(at));
        EXPECT_EQ(m.Messages().at(1006).Interval(), c.interval) << c.name;
        EXPECT_EQ(m.Messages().at(1006).Count(), c.arrivals.size()) << c.name;
    }
}

TEST(StreamMonitor, MessagesOfOneEpochAreOneArrival) {
    rtcm::StreamMonitor m;
    for (int second = 0; second < 5; ++second) {
        const auto at = kStart + std::chrono::seconds(second);
        const auto epoch = static_cast<std::uint32_t>(second * 1000);
        // An epoch in two messages, 200 ms apart (a slow link).
        Feed(m, Msm(1077, epoch, {1, 2, 3}, true), at);
        Feed(m, Msm(1077, epoch, {10, 11}), at + 200ms);
    }
    const auto& rate = m.Messages().at(1077);
    EXPECT_EQ(rate.Count(), 10u);
    EXPECT_EQ(rate.Interval(), 1000ms);
    const auto& gps = m.Observations()[static_cast<int>(rtcm::Gnss::kGps)];
    ASSERT_TRUE(gps);
    EXPECT_EQ(gps->satellites, 5);  // both messages of the epoch
    EXPECT_EQ(gps->signalCount, 2);
}

TEST(StreamMonitor, AgeAndLateMark) {
    rtcm::StreamMonitor m;
    for (int second = 0; second < 4; ++second) {
        Feed(m, Station(), kStart + std::chrono::seconds(second));
    }
    const TimePoint last = kStart + 3s;
    const struct {
        Milliseconds after;
        bool late;
    } cases[] = {{0ms, false}, {2999ms, false}, {3000ms, false}, {3001ms, true}, {60s, true}};
    const auto& rate = m.Messages().at(1006);
    for (const auto& c : cases) {
        EXPECT_EQ(rate.Age(last + c.after), c.after);
        EXPECT_EQ(rate.IsLate(last + c.after), c.late) << c.after.count();
    }
}

TEST(StreamMonitor, SilencesAreGapsOfFiveSecondsOrMore) {
    rtcm::StreamMonitor m;
    Feed(m, Station(), kStart);
    Feed(m, Station(), kStart + 4999ms);  // not a silence
    Feed(m, Station(), kStart + 12s);     // 7 s
    auto h = m.Health(kStart + 13s);
    EXPECT_EQ(h.silences, 1u);
    EXPECT_EQ(h.longestSilence, 7001ms);
    EXPECT_EQ(h.currentSilence, 0ms);
    // One going on now counts, and is the longest.
    h = m.Health(kStart + 22s);
    EXPECT_EQ(h.silences, 2u);
    EXPECT_EQ(h.currentSilence, 10s);
    EXPECT_EQ(h.longestSilence, 10s);
}

TEST(StreamMonitor, VerdictAfterTheFirst8KiB) {
    const std::string nmea = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
    struct Case {
        const char* name;
        std::string stream;
        rtcm::StreamKind kind;
    };
    std::string sentences;
    while (sentences.size() < 9000) sentences += nmea;
    const Case cases[] = {
        {"nothing yet", "", rtcm::StreamKind::kUndecided},
        {"short garbage", std::string(8191, 'x'), rtcm::StreamKind::kUndecided},
        {"8 KiB of garbage", std::string(8192, 'x'), rtcm::StreamKind::kNotRtcm3},
        {"NMEA only", sentences, rtcm::StreamKind::kNotRtcm3},
        {"a frame ending at 8 KiB", std::string(8192 - Station().size(), 'x') + Station(),
         rtcm::StreamKind::kRtcm3},
        {"frames after garbage", std::string(20000, 'x') + Station(), rtcm::StreamKind::kRtcm3},
    };
    for (const Case& c : cases) {
        rtcm::StreamMonitor m;
        Feed(m, c.stream, kStart);
        EXPECT_EQ(m.Health(kStart).kind, c.kind) << c.name;
    }
    rtcm::StreamMonitor m;
    Feed(m, sentences, kStart);
    EXPECT_GT(m.Counters().nmeaSentences, 100u);
    EXPECT_EQ(m.Counters().foreignBytes, 0u);
}

TEST(StreamMonitor, StationAndDescriptors) {
    rtcm::StreamMonitor m;
    Feed(m, Station(), kStart);
    Feed(m,
         tools::MakeDescriptorFrame(
             {7, "JAVRINGANT_DM   NONE", "00911", "JAVAD TRE_3", "4.1.00", "0A1B2C", 0}),
         kStart);
    const auto& s = m.Station();
    ASSERT_TRUE(s.position && s.geodetic);
    EXPECT_EQ(s.position->messageNumber, 1006);
    EXPECT_EQ(s.stationId, 7);
    EXPECT_NEAR(s.geodetic->latitude, 39.6, 0.1);
    EXPECT_NEAR(s.geodetic->longitude, 115.9, 0.1);
    EXPECT_EQ(s.antenna, "JAVRINGANT_DM   NONE");
    EXPECT_EQ(s.receiverType, "JAVAD TRE_3");
    EXPECT_EQ(s.firmware, "4.1.00");
}

TEST(StreamMonitor, BytesPerSecondOverTenMinutes) {
    rtcm::StreamMonitor m;
    Feed(m, std::string(100, 'x'), kStart);
    Feed(m, std::string(50, 'x'), kStart + 500ms);
    Feed(m, std::string(70, 'x'), kStart + 2s);
    auto series = m.ByteRates().Series(kStart + 2s);
    EXPECT_EQ(series[599], 70u);
    EXPECT_EQ(series[598], 0u);
    EXPECT_EQ(series[597], 150u);
    // Ten minutes on, the first second has left the plot; the later one is at its start.
    series = m.ByteRates().Series(kStart + 601s);
    EXPECT_EQ(series[0], 70u);
    EXPECT_EQ(series[599], 0u);
    Feed(m, std::string(5, 'x'), kStart + 3000s);
    series = m.ByteRates().Series(kStart + 3000s);
    EXPECT_EQ(series[599], 5u);
    EXPECT_EQ(std::count(series.begin(), series.end(), 0u), 599);
}

TEST(StreamMonitor, MemoryStaysBoundedWhateverArrives) {
    // Every message number once, then a long flood of random bytes: one entry per number
    // and nothing held beyond the largest frame.
    rtcm::StreamMonitor m;
    for (unsigned number = 1; number < 4096; ++number) {
        tools::BitWriter w;
        w.Put(number, 12);
        w.Put(0, 12);
        Feed(m, tools::FrameRtcm3(w.Bytes()), kStart);
    }
    std::string noise(1 << 20, '\0');
    std::uint32_t state = 7;
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    for (int i = 0; i < 8; ++i) Feed(m, noise, kStart + std::chrono::seconds(i));
    EXPECT_EQ(m.Messages().size(), 4095u);
    EXPECT_GT(m.Counters().foreignBytes, 8u * 1000000u);
}

TEST(StreamMonitor, ResetForgetsEverything) {
    rtcm::StreamMonitor m;
    Feed(m, Station() + std::string(9000, 'x'), kStart);
    m.Reset();
    EXPECT_TRUE(m.Messages().empty());
    EXPECT_FALSE(m.Station().position);
    EXPECT_EQ(m.Health(kStart + 60s).kind, rtcm::StreamKind::kUndecided);
    EXPECT_EQ(m.Health(kStart + 60s).silences, 0u);
    EXPECT_FALSE(m.Started());
}

}  // namespace
