// The stream's JSON as /api/stream gives it: a monitor fed with the demo station's stream,
// some damage and a silence, read back field by field.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>

#include "rtcm/Geodetic.h"
#include "tools/DemoStream.h"
#include "web/JsonReader.h"
#include "web/StreamJson.h"

namespace {

using namespace std::chrono_literals;

// A fixed start point 1000 hours after the clock's epoch; every time in these tests is counted
// from it.
const rtcm::TimePoint kStart = rtcm::TimePoint{} + 1000h;

void Feed(rtcm::StreamMonitor& monitor, const std::string& bytes, rtcm::TimePoint now) {
    // The string's bytes are passed to the monitor as a span of uint8_t.
    monitor.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, now);
}

// An NMEA sentence with its checksum.
std::string Nmea(const std::string& body) {
    // The checksum is the XOR of every byte between '$' and '*'. It is printed as two uppercase
    // hex digits after '*' and followed by CR LF; "*XX\r\n" plus its terminating NUL fits in the 8
    // bytes.
    unsigned sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// A missing member records a test failure and then returns a static null value, so the checks
// after it can still run.
const web::JsonValue& Member(const web::JsonValue& object, std::string_view name) {
    const web::JsonValue* member = object.Find(name);
    EXPECT_TRUE(member) << name;
    static const web::JsonValue kNull;
    return member ? *member : kNull;
}

// When the member is missing or not a number, the failure is recorded and -1 is returned.
double Number(const web::JsonValue& object, std::string_view name) {
    const double* n = std::get_if<double>(&Member(object, name).value);
    EXPECT_TRUE(n) << name;
    return n ? *n : -1;
}

// When the member is missing or not a string, the failure is recorded and "" is returned.
std::string Text(const web::JsonValue& object, std::string_view name) {
    const std::string* s = std::get_if<std::string>(&Member(object, name).value);
    EXPECT_TRUE(s) << name;
    return s ? *s : "";
}

bool IsNull(const web::JsonValue& object, std::string_view name) {
    return std::holds_alternative<std::nullptr_t>(Member(object, name).value);
}

// When the member is missing or not an array, the failure is recorded and a static empty array is
// returned, so loops over it do nothing.
const web::JsonValue::Array& List(const web::JsonValue& object, std::string_view name) {
    static const web::JsonValue::Array kEmpty;
    const auto* list = std::get_if<web::JsonValue::Array>(&Member(object, name).value);
    EXPECT_TRUE(list) << name;
    return list ? *list : kEmpty;
}

// The entry of a list whose member `key` has that number.
const web::JsonValue* Entry(const web::JsonValue::Array& list, std::string_view key, double n) {
    // The first matching entry wins; the number is compared through a JsonValue made from n, so it
    // must be stored as a double.
    for (const web::JsonValue& item : list) {
        const web::JsonValue* member = item.Find(key);
        if (member && member->value == web::JsonValue{n}.value) return &item;
    }
    return nullptr;
}

// Twelve seconds of the demo stream are fed at one-second steps of the monitor clock, each built
// for its own second.
TEST(StreamJson, GivesWhatTheStreamViewShows) {
    rtcm::StreamMonitor monitor;
    rtcm::TimePoint now = kStart;
    for (long second = 0; second < 12; ++second, now += 1s) {
        const auto epoch = std::chrono::system_clock::time_point{} + 1700000000s + 1s * second;
        std::string bytes = tools::MakeDemoStationSecond(epoch, second);
        // At second 4, five foreign bytes and one NMEA sentence follow the RTCM frames; they are
        // what give foreignBytes of at least 5 and nmeaSentences of 1.
        if (second == 4) {
            bytes += "hello";
            bytes += Nmea("GPGGA,120000.00,3954.2520,N,11624.4440,E,1,12,0.8,50.0,M,0.0,M,,");
        }
        // A CRC failure in the second's first frame, a 1077.
        if (second == 5) bytes[10] = static_cast<char>(bytes[10] ^ 0x40);
        Feed(monitor, bytes, now);
    }
    // The last feed was at kStart+11 s and the loop leaves now at kStart+12 s, so now becomes
    // kStart+19 s, 8 s after the last byte.
    now += 7s;  // the input falls silent

    const std::optional<web::JsonValue> json = web::ReadJson(web::StreamJson(monitor, now));
    ASSERT_TRUE(json);
    EXPECT_EQ(Text(*json, "kind"), "rtcm3");

    const web::JsonValue& station = Member(*json, "station");
    EXPECT_EQ(Number(station, "id"), 2001);
    EXPECT_EQ(Text(station, "antenna"), "TRM59900.00     SCIS");
    EXPECT_EQ(Text(station, "antennaSerial"), "53173");
    EXPECT_EQ(Text(station, "receiver"), "TRIMBLE NETR9");
    EXPECT_EQ(Text(station, "firmware"), "4.85");
    EXPECT_EQ(Text(station, "receiverSerial"), "5310K");
    const web::JsonValue& position = Member(station, "position");
    EXPECT_EQ(Number(position, "message"), 1006);
    EXPECT_EQ(Text(position, "messageName"), "基准站坐标及天线高");
    EXPECT_NEAR(Number(position, "x"), -2148744.5853, 1e-4);
    EXPECT_NEAR(Number(position, "y"), 4426641.1598, 1e-4);
    EXPECT_NEAR(Number(position, "z"), 4044655.7970, 1e-4);
    EXPECT_NEAR(Number(position, "antennaHeight"), 0.0465, 1e-4);
    // Latitude, longitude and height are compared with the library's own conversion of the same X,
    // Y, Z.
    const rtcm::Geodetic geodetic = rtcm::ToGeodetic({-2148744.5853, 4426641.1598, 4044655.7970});
    EXPECT_NEAR(Number(position, "latitude"), geodetic.latitude, 1e-8);
    EXPECT_NEAR(Number(position, "longitude"), geodetic.longitude, 1e-8);
    EXPECT_NEAR(Number(position, "height"), geodetic.height, 1e-4);

    // 1006 1033 1077 1087 1097 1127 1230, in number order.
    const auto& messages = List(*json, "messages");
    // Seven message types arrive, and the list is sorted by number, so 1006 comes first.
    ASSERT_EQ(messages.size(), 7u);
    EXPECT_EQ(Number(messages.front(), "number"), 1006);
    const web::JsonValue* msm7 = Entry(messages, "number", 1077);
    ASSERT_TRUE(msm7);
    EXPECT_EQ(Text(*msm7, "name"), "GPS MSM7");
    EXPECT_EQ(Number(*msm7, "count"), 11) << "one lost to the damage";
    EXPECT_GT(Number(*msm7, "bytes"), 11 * 100);
    EXPECT_EQ(Number(*msm7, "interval"), 1.0);
    // Age is 19 − 11 = 8 s; with a 1 s interval that is more than three intervals without it, so
    // the message counts as late.
    EXPECT_EQ(Number(*msm7, "age"), 8.0);
    EXPECT_EQ(Member(*msm7, "late").value, web::JsonValue{true}.value)
        << "three intervals without it";
    const web::JsonValue* position1006 = Entry(messages, "number", 1006);
    ASSERT_TRUE(position1006);
    EXPECT_EQ(Number(*position1006, "interval"), 10.0);
    EXPECT_EQ(Member(*position1006, "late").value, web::JsonValue{false}.value);
    const web::JsonValue* descriptor = Entry(messages, "number", 1033);
    ASSERT_TRUE(descriptor);
    // 1033 arrived only once, so no interval can be measured and it is written as null.
    EXPECT_TRUE(IsNull(*descriptor, "interval")) << "arrived once";
    EXPECT_EQ(Text(*Entry(messages, "number", 1127), "name"), "北斗 MSM7");

    const auto& satellites = List(*json, "satellites");
    // There are four entries, one for each MSM7 message: 1077, 1087, 1097 and 1127.
    ASSERT_EQ(satellites.size(), 4u);
    const web::JsonValue* beidou = Entry(satellites, "message", 1127);
    ASSERT_TRUE(beidou);
    EXPECT_EQ(Text(*beidou, "system"), "beidou");
    EXPECT_EQ(Text(*beidou, "name"), "北斗");
    EXPECT_EQ(Number(*beidou, "satellites"), 12);
    EXPECT_EQ(Number(*beidou, "signals"), 3);
    // Only the GLONASS entry (1087) carries a day, from 0 to 6, and its epoch time must lie within
    // one day in milliseconds.
    EXPECT_TRUE(IsNull(*beidou, "glonassDay"));
    const web::JsonValue* glonass = Entry(satellites, "message", 1087);
    ASSERT_TRUE(glonass);
    EXPECT_LE(Number(*glonass, "glonassDay"), 6);
    EXPECT_LT(Number(*glonass, "epochMs"), 86400000);
    EXPECT_EQ(Member(*json, "glonassBiases").value, web::JsonValue{true}.value);
    EXPECT_TRUE(List(*json, "ephemerides").empty()) << "the demo sends none";

    const web::JsonValue& health = Member(*json, "health");
    const rtcm::ScanCounters& counters = monitor.Counters();
    EXPECT_EQ(Number(health, "crcFailures"), 1);
    EXPECT_EQ(Number(health, "nmeaSentences"), 1);
    EXPECT_EQ(Number(health, "ubxFrames"), 0);
    // The count must match the monitor's own counters exactly, not just include the five bytes of
    // "hello".
    EXPECT_GE(Number(health, "foreignBytes"), 5);
    EXPECT_EQ(Number(health, "foreignBytes"), static_cast<double>(counters.foreignBytes));
    EXPECT_EQ(Number(health, "frames"), static_cast<double>(counters.frames));
    EXPECT_EQ(Number(health, "silences"), 1);
    // The one silence is the present 8 s gap, 19 s − 11 s.
    EXPECT_EQ(Number(health, "currentSilence"), 8.0);

    const auto& rates = List(*json, "bytesPerSecond");
    // The history always has 600 entries, one per second. Their sum equals totalBytes, so every
    // byte fed here still falls inside the window.
    ASSERT_EQ(rates.size(), 600u);
    const double total = std::accumulate(
        rates.begin(), rates.end(), 0.0,
        [](double sum, const web::JsonValue& v) { return sum + std::get<double>(v.value); });
    EXPECT_EQ(total, Number(health, "totalBytes"));
    EXPECT_EQ(std::get<double>(rates.back().value), 0) << "silent now";
    // The last entry, index 599, is now (19 s); index 591 is eight seconds earlier, at 11 s, which
    // is the last second that had bytes.
    EXPECT_GT(std::get<double>(rates[600 - 9].value), 0) << "the last second with bytes";
}

// With an empty monitor the kind is "undecided" and the station fields are null or empty, yet
// bytesPerSecond still has its full 600 entries.
TEST(StreamJson, BeforeAnyByteEverythingIsEmpty) {
    rtcm::StreamMonitor monitor;
    const std::optional<web::JsonValue> json = web::ReadJson(web::StreamJson(monitor, kStart));
    ASSERT_TRUE(json);
    EXPECT_EQ(Text(*json, "kind"), "undecided");
    const web::JsonValue& station = Member(*json, "station");
    EXPECT_TRUE(IsNull(station, "id"));
    EXPECT_TRUE(IsNull(station, "position"));
    EXPECT_EQ(Text(station, "antenna"), "");
    EXPECT_TRUE(List(*json, "messages").empty());
    EXPECT_TRUE(List(*json, "satellites").empty());
    EXPECT_EQ(Number(Member(*json, "health"), "totalBytes"), 0);
    EXPECT_EQ(List(*json, "bytesPerSecond").size(), 600u);
}

}  // namespace
