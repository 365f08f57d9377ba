// MSM written by RTKLIB's str2str from a receiver log of chosen measurements: the decoder
// must find the station ID, the systems, the satellites and signals, and the epochs that
// the log holds.
#include <gtest/gtest.h>

#include <string>

#include "rtcm/StreamMonitor.h"
#include "tests/rtcm/Str2StrConverter.h"
#include "tests/rtcm/UbxRawxLog.h"
#include "tests/support/TempDir.h"

namespace {

using rtcm::Gnss;

constexpr double kTow = 345600.0;  // Thursday 00:00:00 GPS time
constexpr int kEpochs = 5;

const rtcmtest::RawxMeasurement kLog[] = {
    // GPS: three satellites, L1 C/A on all, L2 CL on two.
    {0, 3, 0},
    {0, 7, 0},
    {0, 12, 0},
    {0, 3, 3},
    {0, 12, 3},
    // GLONASS: two satellites, L1 C/A.
    {6, 5, 0},
    {6, 14, 0},
    // Galileo: one satellite, E1 C and E5b I.
    {2, 11, 0},
    {2, 11, 5},
    // BeiDou: two satellites, B1I.
    {3, 20, 0},
    {3, 33, 0},
};

struct Expected {
    int message;
    Gnss gnss;
    int satellites;
    int signalCount;
    int cells;
};

TEST(Str2StrOracle, MsmFromAReceiverLog) {
    if (!rtcmtest::Str2StrInstalled()) GTEST_SKIP() << "str2str (Debian rtklib) is missing";
    testsupport::TempDir dir;
    const auto log = dir.Path() / "raw.ubx";
    testsupport::WriteFile(
        log, rtcmtest::MakeRawxLog({std::begin(kLog), std::end(kLog)}, kTow, 2300, kEpochs));
    const Expected expected[] = {{1077, Gnss::kGps, 3, 2, 5},
                                 {1087, Gnss::kGlonass, 2, 1, 2},
                                 {1097, Gnss::kGalileo, 1, 2, 2},
                                 {1124, Gnss::kBeidou, 2, 1, 2}};

    rtcm::StreamMonitor monitor;
    const auto now = rtcm::TimePoint{} + std::chrono::hours(1);
    std::string output;
    const bool complete = rtcmtest::ConvertWithStr2Str(
        log.string(), "ubx", {"-msg", "1077,1087,1097,1124", "-sta", "3021"},
        [&](const std::string& piece) {
            monitor.Feed({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, now);
            for (const auto& e : expected) {
                const auto it = monitor.Messages().find(e.message);
                if (it == monitor.Messages().end() || it->second.Count() < kEpochs) return false;
            }
            return true;
        },
        output);
    ASSERT_TRUE(complete) << "str2str wrote " << output.size() << " bytes";

    EXPECT_EQ(monitor.Counters().crcFailures, 0u);
    EXPECT_EQ(monitor.Counters().foreignBytes, 0u);
    for (const auto& e : expected) {
        const auto& obs = monitor.Observations()[static_cast<std::size_t>(e.gnss)];
        ASSERT_TRUE(obs) << e.message;
        EXPECT_EQ(obs->messageNumber, e.message);
        EXPECT_EQ(obs->satellites, e.satellites) << e.message;
        EXPECT_EQ(obs->signalCount, e.signalCount) << e.message;
    }
    // Each frame on its own, for the station ID, the cells and the last epoch's time.
    std::size_t pos = 0;
    int frames = 0;
    while (pos + 6 <= output.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(output.data()) + pos;
        const std::size_t length = ((bytes[1] & 3u) << 8) | bytes[2];
        const auto header = rtcm::DecodeObservationHeader({bytes + 3, length});
        pos += length + 6;
        if (!header) continue;
        ++frames;
        EXPECT_EQ(header->stationId, 3021);
        for (const auto& e : expected) {
            if (e.message != header->messageNumber) continue;
            EXPECT_EQ(header->cells, e.cells) << e.message;
        }
        const std::uint32_t ms = header->epoch.milliseconds;
        switch (header->gnss) {
            case Gnss::kGlonass: {
                // Moscow time: UTC + 3 h, and UTC is GPS time less 18 leap seconds.
                const std::uint32_t moscow = static_cast<std::uint32_t>(kTow - 18 + 3 * 3600);
                EXPECT_EQ(header->epoch.glonassDay, static_cast<int>(moscow / 86400 % 7));
                EXPECT_EQ(ms % 1000, 0u);
                EXPECT_GE(ms, moscow % 86400 * 1000);
                EXPECT_LT(ms, (moscow % 86400 + kEpochs) * 1000);
                break;
            }
            case Gnss::kBeidou:  // BeiDou time is 14 s behind GPS time
                EXPECT_GE(ms, (kTow - 14) * 1000);
                EXPECT_LT(ms, (kTow - 14 + kEpochs) * 1000);
                break;
            default:
                EXPECT_GE(ms, kTow * 1000);
                EXPECT_LT(ms, (kTow + kEpochs) * 1000);
        }
    }
    EXPECT_GE(frames, 4 * kEpochs);
}

}  // namespace
