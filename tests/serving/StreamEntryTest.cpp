// The caster's STR line as the decoded stream and the settings make it, on a fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtcm/Geodetic.h"
#include "rtcm/StreamMonitor.h"
#include "serving/StreamEntry.h"
#include "sourcetable/StreamDetails.h"
#include "tools/Rtcm3Messages.h"

namespace {

using namespace std::chrono_literals;
using rtcm::TimePoint;

const TimePoint kStart = TimePoint{} + 1000h;

std::string Msm(int number, std::uint32_t epochMs, std::vector<int> signalIds) {
    tools::MsmValues v;
    v.messageNumber = number;
    v.stationId = 7;
    v.epochMs = epochMs;
    v.satellites = {3, 8, 12};
    v.signalIds = std::move(signalIds);
    return tools::MakeMsmFrame(v);
}

// Seconds 0..29 of a stream: what is sent in second s.
using Second = std::function<std::string(int s)>;

struct Fed {
    std::string line;
    std::uint64_t bytes = 0;
};

Fed FeedAndDescribe(const Second& second, const serving::EntrySettings& settings,
                    int seconds = 30) {
    rtcm::StreamMonitor monitor;
    Fed fed;
    for (int s = 0; s < seconds; ++s) {
        const auto bytes = second(s);
        fed.bytes += bytes.size();
        monitor.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                     kStart + std::chrono::seconds(s));
    }
    const auto now = kStart + std::chrono::seconds(seconds - 1) + 500ms;
    fed.line = serving::StrLine(settings, serving::FactsOf(monitor, now));
    return fed;
}

const std::string kStation =
    tools::MakeStationFrame(1006, {7, -2148744.4, 4426641.2, 4044655.9, 1.2});

TEST(StreamEntry, DescribesTheDecodedStream) {
    struct Case {
        const char* name;
        Second second;
        serving::EntrySettings settings;
        std::string expected;  // "%BITS%" stands for the bit rate of what was fed
    };
    const Case cases[] = {
        {"four systems, two bands, station every 10 s",
         [](int s) {
             const auto ms = std::uint32_t(s * 1000);
             return (s % 10 == 0 ? kStation : "") + Msm(1077, ms, {2, 15}) + Msm(1087, ms, {2, 8}) +
                    Msm(1097, ms, {2, 22}) + Msm(1127, ms, {2, 14});
         },
         {"BASE", "", "", "", false},
         "STR;BASE;BASE;RTCM 3.x;1006(10),1077(1),1087(1),1097(1),1127(1);2;GPS+GLO+GAL+BDS;;"
         "XXX;39.61;115.89;0;0;Stelvane;none;N;N;%BITS%;"},
        {"one band, every 5 s; settings filled in",
         [](int s) {
             return s % 5 == 0 ? Msm(1074, std::uint32_t(s * 1000), {2, 3}) : std::string();
         },
         {"FARM", "Farm; north", "home", "DEU", true},
         "STR;FARM;Farm  north;RTCM 3.x;1074(5);1;GPS;home;DEU;0.00;0.00;0;0;Stelvane;none;B;N;"
         "%BITS%;"},
        {"a message seen once has no interval yet",
         [](int s) { return s == 20 ? kStation : std::string(); },
         {"BASE", "", "", "", false},
         "STR;BASE;BASE;RTCM 3.x;1006;0;;;XXX;39.61;115.89;0;0;Stelvane;none;N;N;%BITS%;"},
        {"not RTCM 3",
         [](int) { return std::string(400, 'x'); },
         {"RAW", "", "", "", false},
         "STR;RAW;RAW;RAW;;0;;;XXX;0.00;0.00;0;0;Stelvane;none;N;N;%BITS%;"},
    };
    for (const Case& c : cases) {
        const auto fed = FeedAndDescribe(c.second, c.settings);
        auto expected = c.expected;
        expected.replace(expected.find("%BITS%"), 6, std::to_string(fed.bytes * 8 / 60));
        EXPECT_EQ(fed.line, expected) << c.name;
    }
}

TEST(StreamEntry, FollowsTheStreamAsItChanges) {
    // GLONASS and the station message stop after 20 s; a minute later they are gone, and the
    // bit rate only counts the last minute.
    const auto second = [](int s) {
        const auto ms = std::uint32_t(s * 1000);
        std::string bytes = Msm(1077, ms, {2});
        if (s < 20) bytes += kStation + Msm(1087, ms, {2});
        return bytes;
    };
    const auto fed = FeedAndDescribe(second, {"BASE", "", "", "", false}, 100);
    const auto entry = StreamDetails::FromLine(fed.line);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->FormatDetails, "1077(1)");
    EXPECT_EQ(entry->NavSystem, "GPS");
    EXPECT_EQ(entry->Bitrate, std::to_string(Msm(1077, 0, {2}).size() * 60 * 8 / 60));
    // The position stays: the station has not moved because it stopped saying where it is.
    EXPECT_EQ(entry->Latitude, "39.61");
}

TEST(StreamEntry, ReadsBackAsASourceTableEntry) {
    const auto fed = FeedAndDescribe(
        [](int s) {
            return Msm(1077, s * 1000, {2, 15});
        },
        {"BASE", "Field 3", "NET", "FRA", true});
    const auto entry = StreamDetails::FromLine(fed.line);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Mountpoint, "BASE");
    EXPECT_EQ(entry->Identifier, "Field 3");
    EXPECT_EQ(entry->Format, "RTCM 3.x");
    EXPECT_EQ(entry->Network, "NET");
    EXPECT_EQ(entry->Country, "FRA");
    EXPECT_EQ(entry->Generator, "Stelvane");
}

// A shaped caster's table lists what its shaping sends, from the stream's own facts.
TEST(StreamEntry, ShapedFactsDescribeWhatTheOutputSends) {
    serving::StreamFacts stream;
    stream.messages = {{1005, 10}, {1033, 10}, {1077, 1}, {1087, 1}, {1097, 1}, {1230, 5}};
    stream.latitude = 10.0;
    stream.longitude = 20.0;
    struct Case {
        const char* name;
        std::function<void(rtcm::ShapingOptions&)> set;
        std::vector<std::pair<int, std::optional<int>>> messages;
        double latitude;
    };
    const Case cases[] = {
        {"MSM4: each MSM7 becomes its MSM4",
         [](rtcm::ShapingOptions& o) { o.msm4 = true; },
         {{1005, 10}, {1033, 10}, {1074, 1}, {1084, 1}, {1094, 1}, {1230, 5}},
         10.0},
        {"messages: a listed MSM4 keeps the MSM7 it comes from",
         [](rtcm::ShapingOptions& o) {
             o.msm4 = true;
             o.messages = {1005, 1074, 1097};
         },
         {{1005, 10}, {1074, 1}, {1094, 1}},
         10.0},
        {"position and descriptors in place of the stream's, every so often",
         [](rtcm::ShapingOptions& o) {
             o.setPosition = true;
             o.position = rtcm::ToEcef({45.0, 7.0, 300.0});
             o.antennaHeight = 1.5;
             o.positionEvery = 30;
             o.setDescriptors = true;
             o.send1008 = true;
         },
         {{1006, 30}, {1008, 10}, {1033, 10}, {1077, 1}, {1087, 1}, {1097, 1}, {1230, 5}},
         45.0},
    };
    for (const Case& c : cases) {
        rtcm::ShapingOptions options;
        c.set(options);
        const auto shaped = serving::ShapedFacts(stream, options);
        EXPECT_EQ(shaped.messages, c.messages) << c.name;
        EXPECT_NEAR(*shaped.latitude, c.latitude, 1e-6) << c.name;
    }
}

}  // namespace
