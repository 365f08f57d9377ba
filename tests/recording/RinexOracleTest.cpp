// Our RINEX observation files against RTKLIB's convbin (Debian rtklib) on the same raw
// file: the same epochs and satellites, every value present in both equal within the
// format's precision, and the same station in the header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording/GnssTime.h"
#include "recording/RinexObservationWriter.h"
#include "rtcm/FrameScanner.h"
#include "tests/recording/RinexReader.h"
#include "tests/rtcm/Str2StrConverter.h"
#include "tests/rtcm/UbxRawxLog.h"
#include "tests/support/TempDir.h"
#include "tools/DemoStream.h"

namespace {

using namespace std::chrono;

const recording::Clock::time_point kStart = sys_days{year{2026} / December / day{16}} + hours{8};

bool ConvbinInstalled() {
    return access("/usr/bin/convbin", X_OK) == 0;
}

// RTKLIB's file: convbin on the raw file, the week taken from the time it is told.
std::string Convbin(const testsupport::TempDir& dir, const std::string& raw, std::int64_t nearGps) {
    const recording::CalendarTime t = recording::GpsCalendar(nearGps);
    char near[64];
    std::snprintf(near, sizeof near, "\"%04d/%02d/%02d %02d:%02d:00\"", t.year, t.month, t.day,
                  t.hour, t.minute);
    const std::string out = (dir.Path() / "convbin.obs").string();
    const std::string command =
        "timeout 60 convbin -r rtcm3 -tr " + std::string(near) + " -v 3.04 -od -os -o " + out +
        " -n " + (dir.Path() / "convbin.nav").string() + " " + raw + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return testsupport::ReadFile(out);
}

// Ours: every frame of the raw file through the writer.
std::string Ours(const std::string& raw, std::int64_t nearGps) {
    std::string body;
    recording::RinexObservationWriter writer({"DEMO", "", "", "", "Stelvane"},
                                             [&](std::string_view text) { body += text; });
    struct Sink : rtcm::FrameScanner::Sink {
        recording::RinexObservationWriter* writer;
        std::int64_t near;
        void OnFrame(std::span<const std::uint8_t> payload) override {
            writer->TakeFrame(payload, near);
        }
    } sink;
    sink.writer = &writer;
    sink.near = nearGps;
    rtcm::FrameScanner scanner(sink);
    scanner.Feed({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
    writer.Flush();
    return writer.Header("20261216 090000 UTC") + body;
}

std::string DemoStream(int count, const std::vector<std::pair<int, int>>& gaps) {
    std::string raw;
    for (int s = 0; s < count; ++s) {
        bool skipped = false;
        for (const auto& [from, to] : gaps) skipped |= s >= from && s < to;
        if (!skipped) raw += tools::MakeDemoStationSecond(kStart + std::chrono::seconds{s}, s);
    }
    return raw;
}

// A receiver's measurements of four systems turned into MSM7 by RTKLIB's str2str: real
// signal combinations and GLONASS channels, another encoder than ours.
constexpr int kLogWeek = 2300;
constexpr double kLogTow = 345600.0;  // Thursday 00:00:00 GPS time

std::string ReceiverStream(const testsupport::TempDir& dir) {
    if (!rtcmtest::Str2StrInstalled()) return {};
    const rtcmtest::RawxMeasurement log[] = {
        {0, 3, 0},  {0, 7, 0},  {0, 12, 0}, {0, 3, 3}, {0, 12, 3},  // GPS L1 C/A, L2 CL
        {6, 5, 0},  {6, 14, 0}, {6, 5, 2},                          // GLONASS G1, G2
        {2, 11, 0}, {2, 11, 5}, {2, 24, 0},                         // Galileo E1 C, E5b I
        {3, 20, 0}, {3, 33, 0}, {3, 20, 2},                         // BeiDou B1I, B2I
    };
    const auto path = dir.Path() / "receiver.ubx";
    testsupport::WriteFile(
        path, rtcmtest::MakeRawxLog({std::begin(log), std::end(log)}, kLogTow, kLogWeek, 20));
    // Until every epoch's four messages are out: str2str does not end by itself.
    struct Counter : rtcm::FrameScanner::Sink {
        int frames = 0;
        void OnFrame(std::span<const std::uint8_t>) override { ++frames; }
    } counter;
    rtcm::FrameScanner scanner(counter);
    std::string output;
    rtcmtest::ConvertWithStr2Str(
        path.string(), "ubx", {"-msg", "1077,1087,1097,1127", "-sta", "7"},
        [&](const std::string& piece) {
            scanner.Feed({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
            return counter.frames >= 4 * 20;
        },
        output);
    return output;
}

TEST(RinexOracle, ObservationFilesAgreeWithConvbin) {
    if (!ConvbinInstalled()) GTEST_SKIP() << "convbin (Debian rtklib) is missing";
    testsupport::TempDir logDir;
    const std::int64_t demoNear = recording::GpsMsFromUtc(kStart);
    const std::int64_t logNear =
        static_cast<std::int64_t>((kLogWeek * 7 * 86400.0 + kLogTow) * 1000);
    struct Case {
        const char* what;
        std::string raw;
        std::int64_t near;
    } cases[] = {
        {"demo station, four systems", DemoStream(60, {}), demoNear},
        {"a stream with gaps", DemoStream(60, {{12, 20}, {41, 45}}), demoNear},
        {"a receiver's four systems through str2str", ReceiverStream(logDir), logNear},
    };
    for (const auto& c : cases) {
        if (c.raw.empty()) {
            ADD_FAILURE() << c.what << ": no stream (str2str, Debian rtklib, is missing?)";
            continue;
        }
        testsupport::TempDir dir;
        const auto rawPath = dir.Path() / "raw.rtcm3";
        testsupport::WriteFile(rawPath, c.raw);
        const std::string oursText = Ours(c.raw, c.near);
        testsupport::WriteFile(dir.Path() / "ours.rnx", oursText);
        const auto theirs = rinextest::ReadObservationFile(Convbin(dir, rawPath.string(), c.near));
        const auto ours = rinextest::ReadObservationFile(oursText);
        ASSERT_TRUE(theirs.valid) << c.what;
        ASSERT_TRUE(ours.valid) << c.what;

        EXPECT_EQ(ours.epochs, theirs.epochs) << c.what;
        ASSERT_EQ(ours.position.size(), 3u);
        ASSERT_EQ(theirs.position.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(ours.position[i], theirs.position[i], 1e-4);
        ASSERT_FALSE(ours.antennaDelta.empty());
        ASSERT_FALSE(theirs.antennaDelta.empty());
        EXPECT_NEAR(ours.antennaDelta[0], theirs.antennaDelta[0], 1e-4) << c.what;
        EXPECT_EQ(ours.antennaType, theirs.antennaType) << c.what;
        EXPECT_EQ(ours.antennaNumber, theirs.antennaNumber) << c.what;
        EXPECT_EQ(ours.receiverType, theirs.receiverType) << c.what;
        EXPECT_EQ(ours.receiverVersion, theirs.receiverVersion) << c.what;
        EXPECT_EQ(ours.receiverNumber, theirs.receiverNumber) << c.what;

        std::size_t compared = 0;
        for (const auto& [key, value] : ours.values) {
            const auto it = theirs.values.find(key);
            if (it == theirs.values.end()) continue;
            ++compared;
            // F14.3 on both sides; RTKLIB holds a Doppler in single precision (24 bits).
            const double tolerance =
                0.0015 + (std::get<2>(key)[0] == 'D' ? std::fabs(value) * 0x1p-24 : 0.0);
            EXPECT_NEAR(value, it->second, tolerance)
                << c.what << ": " << std::get<0>(key) << " " << std::get<1>(key) << " "
                << std::get<2>(key);
        }
        // The types RTKLIB writes are the ones we write: nearly every value is compared.
        EXPECT_GE(compared * 10, ours.values.size() * 9) << c.what;
        EXPECT_GE(compared * 10, theirs.values.size() * 9) << c.what;
    }
}

}  // namespace
