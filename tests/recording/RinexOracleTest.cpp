// Our RINEX observation files against RTKLIB's convbin (Debian rtklib) on the same raw
// file: the same epochs and satellites, every value present in both equal within the
// format's precision, and the same station in the header.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording/GnssTime.h"
#include "recording/RinexObservationWriter.h"
#include "rtcm/FrameScanner.h"
#include "tests/recording/RinexReader.h"
#include "tests/support/TempDir.h"
#include "tools/DemoStream.h"

namespace {

using namespace std::chrono;

const recording::Clock::time_point kStart = sys_days{year{2026} / December / day{16}} + hours{8};

bool ConvbinInstalled() {
    return access("/usr/bin/convbin", X_OK) == 0;
}

// RTKLIB's file: convbin on the raw file, the week taken from the time it is told.
std::string Convbin(const testsupport::TempDir& dir, const std::string& raw) {
    const std::string out = (dir.Path() / "convbin.obs").string();
    const std::string command =
        "timeout 60 convbin -r rtcm3 -tr \"2026/12/16 08:00:00\" -v 3.04 -od -os -o " + out +
        " -n " + (dir.Path() / "convbin.nav").string() + " " + raw + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return testsupport::ReadFile(out);
}

// Ours: every frame of the raw file through the writer.
std::string Ours(const std::string& raw) {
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
    sink.near = recording::GpsMsFromUtc(kStart);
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

TEST(RinexOracle, ObservationFilesAgreeWithConvbin) {
    if (!ConvbinInstalled()) GTEST_SKIP() << "convbin (Debian rtklib) is missing";
    struct Case {
        const char* what;
        std::string raw;
    } cases[] = {
        {"demo station, four systems", DemoStream(60, {})},
        {"a stream with gaps", DemoStream(60, {{12, 20}, {41, 45}})},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const auto rawPath = dir.Path() / "raw.rtcm3";
        testsupport::WriteFile(rawPath, c.raw);
        const std::string oursText = Ours(c.raw);
        testsupport::WriteFile(dir.Path() / "ours.rnx", oursText);
        const auto theirs = rinextest::ReadObservationFile(Convbin(dir, rawPath.string()));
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
