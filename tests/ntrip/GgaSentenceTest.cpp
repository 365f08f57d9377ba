// The GGA sentence, byte for byte. The expected checksums were computed apart from this code
// as the XOR of the bytes between '$' and '*' (NMEA 0183).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/GgaSentence.h"

using namespace std::chrono;

namespace {

sys_time<milliseconds> Utc(hours h, minutes m, seconds s, milliseconds ms = {}) {
    return sys_days{year{2026} / 12 / 16} + h + m + s + ms;
}

TEST(GgaSentence, ExactBytesWithChecksumAndUtcTime) {
    struct Case {
        const char* name;
        rtcm::Geodetic position;
        sys_time<milliseconds> utc;
        const char* expected;
    };
    const Case cases[] = {
        {"north-east",
         {30.5, 114.39, 25.0},
         Utc(8h, 35min, 52s),
         "$GPGGA,083552.00,3030.00000,N,11423.40000,E,1,12,1.0,25.000,M,0.000,M,,*61\r\n"},
        {"south, negative height, last second of the day",
         {-33.86, 151.21, -12.345},
         Utc(23h, 59min, 59s),
         "$GPGGA,235959.00,3351.60000,S,15112.60000,E,1,12,1.0,-12.345,M,0.000,M,,*5C\r\n"},
        {"west of Greenwich, midnight",
         {51.48333333333, -0.12, 45.5},
         Utc(0h, 0min, 0s),
         "$GPGGA,000000.00,5129.00000,N,00007.20000,W,1,12,1.0,45.500,M,0.000,M,,*72\r\n"},
        {"minutes that round up to the next degree; a part second is dropped",
         {0.99999999, 0.0, 0.0},
         Utc(12h, 0min, 0s, 750ms),
         "$GPGGA,120000.00,0100.00000,N,00000.00000,E,1,12,1.0,0.000,M,0.000,M,,*5C\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::BuildGgaSentence(c.position, c.utc), c.expected) << c.name;
    }
}

TEST(GgaSentence, FixedPositionAsTheUserWritesIt) {
    struct Case {
        const char* text;
        std::optional<rtcm::Geodetic> expected;
    };
    const Case cases[] = {
        {"30.5,114.39,25", rtcm::Geodetic{30.5, 114.39, 25}},
        {" -33.86 , 151.21 , -12.5 ", rtcm::Geodetic{-33.86, 151.21, -12.5}},
        {"", std::nullopt},
        {"30.5,114.39", std::nullopt},
        {"30.5,114.39,25,1", std::nullopt},
        {"91,0,0", std::nullopt},
        {"0,181,0", std::nullopt},
        {"north,0,0", std::nullopt},
        {"1e999,0,0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = app::ParseGgaPosition(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed) continue;
        EXPECT_DOUBLE_EQ(parsed->latitude, c.expected->latitude);
        EXPECT_DOUBLE_EQ(parsed->longitude, c.expected->longitude);
        EXPECT_DOUBLE_EQ(parsed->height, c.expected->height);
    }
}

}  // namespace
