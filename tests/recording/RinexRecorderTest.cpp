// RINEX files of a stream: cut at the GPS hour by the epochs, named the long way, the header
// before the body, compressed when asked.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "recording/GnssTime.h"
#include "recording/RinexFileName.h"
#include "recording/RinexRecorder.h"
#include "tests/recording/RinexReader.h"
#include "tests/support/TempDir.h"
#include "tools/DemoStream.h"
#include "tools/Rtcm3Messages.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using recording::Clock;

// Midnight UTC on 16 December 2026, day 350 of a non-leap year, hence the "2026350" in every
// expected name.
const Clock::time_point kDay = sys_days{year{2026} / December / day{16}};

std::string Gunzip(const fs::path& path) {
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return text;
    char buffer[65536];
    // gzread gives 0 at the end and a negative count on error, and either ends the loop, so a
    // damaged file yields the text read so far.
    for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    gzclose(file);
    return text;
}

TEST(RinexFileName, LongNames) {
    // Taking 18000 ms off turns UTC midnight into GPS midnight, the same 18 s by which 08:59:30
    // UTC becomes 08:59:48 GPS below.
    const std::int64_t day = recording::GpsMsFromUtc(kDay) - 18000;  // 00:00 GPS time
    struct Case {
        recording::RinexStationName name;
        std::int64_t start;
        bool hourly;
        std::optional<std::int64_t> interval;
        const char* type;
        const char* expected;
    } cases[] = {
        {{"base", 0, 0, "deu"}, day, false, 1000, "MO", "BASE00DEU_S_20263500000_01D_01S_MO.rnx"},
        {{"ab", 1, 2, "CN"},
         day + 3600000 * 13,
         true,
         30000,
         "MO",
         "AB0012CNX_S_20263501300_01H_30S_MO.rnx"},
        {{"toolong", 12, 3, "CHN"},
         day,
         false,
         100,
         "MO",
         "TOOL03CHN_S_20263500000_01D_10Z_MO.rnx"},
        {{"BASE", 0, 0, "DEU"},
         day,
         false,
         std::nullopt,
         "MO",
         "BASE00DEU_S_20263500000_01D_00U_MO.rnx"},
        // Navigation files name no data frequency.
        {{"BASE", 0, 0, "DEU"}, day, false, 1000, "MN", "BASE00DEU_S_20263500000_01D_MN.rnx"},
    };
    // The cases pin the name by example: 1000 ms gives 01S, 30000 ms 30S, 100 ms 10Z, no interval
    // 00U, and an hourly file started at 13:00 gives 1300 with 01H.
    for (const auto& c : cases) {
        EXPECT_EQ(recording::RinexLongName(c.name, c.start, c.hourly, c.interval, c.type),
                  c.expected);
    }
}

TEST(RinexRecorder, HourlyFilesCutAtTheGpsHourAndCompressed) {
    testsupport::TempDir dir;
    std::mutex mutex;
    std::vector<recording::ClosedFile> closed;
    recording::RinexRecorderOptions options;
    options.dir = dir.Path();
    options.period = recording::Period::kHour;
    options.name = {"BASE", 0, 0, "DEU"};
    options.header.markerName = "BASE";
    options.gzip = true;
    {
        // The callback appends under the lock, and `closed` is checked only after the block has
        // destroyed the recorder.
        recording::RinexRecorder recorder(options, {[&](const recording::ClosedFile& f) {
                                                        std::lock_guard lock(mutex);
                                                        closed.push_back(f);
                                                    },
                                                    {}});
        // 08:59:30 UTC is 08:59:48 GPS time: the hour turns after 12 epochs.
        const auto start = kDay + hours{8} + minutes{59} + seconds{30};
        // One demo station second per loop, with the UTC time that Take is given matching the
        // epoch inside the bytes.
        for (int s = 0; s < 60; ++s) {
            const std::string bytes = tools::MakeDemoStationSecond(start + seconds{s}, s);
            recorder.Take({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                          start + seconds{s});
        }
        recorder.Finish(start + seconds{60});
        recorder.Drain();
    }
    // GPS 08:59:48 to 08:59:59 is 12 epochs in the 08 file, and 09:00:00 to 09:00:47 is the other
    // 48.
    ASSERT_EQ(closed.size(), 2u);
    const fs::path first = dir.Path() / "2026/350/BASE00DEU_S_20263500800_01H_01S_MO.rnx.gz";
    const fs::path second = dir.Path() / "2026/350/BASE00DEU_S_20263500900_01H_01S_MO.rnx.gz";
    EXPECT_EQ(closed[0].path, first);
    EXPECT_EQ(closed[0].epochs, 12u);
    EXPECT_EQ(closed[1].path, second);
    EXPECT_EQ(closed[1].epochs, 48u);
    // The reported size is that of the compressed file on disk.
    EXPECT_EQ(closed[1].bytes, fs::file_size(second));

    const auto a = rinextest::ReadObservationFile(Gunzip(first));
    const auto b = rinextest::ReadObservationFile(Gunzip(second));
    ASSERT_TRUE(a.valid);
    ASSERT_TRUE(b.valid);
    EXPECT_EQ(a.epochs.size(), 12u);
    EXPECT_EQ(b.epochs.size(), 48u);
    EXPECT_EQ(a.firstObs, "2026    12    16     8    59   48.0000000");
    EXPECT_EQ(a.lastObs, "2026    12    16     8    59   59.0000000");
    EXPECT_EQ(b.firstObs, "2026    12    16     9     0    0.0000000");
    EXPECT_EQ(a.types, b.types);
    EXPECT_EQ(b.markerName, "BASE");
    // Only the finished files are left.
    std::size_t files = 0;
    // Counting regular files under the directory shows that no file other than the two .gz files
    // is left.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 2u);
}

// A GPS ephemeris of the satellite, its fields zero but the issue of data.
std::string GpsEphemeris(int satellite, int iode) {
    // Total length is 12 + 6 + 30 + 8 = 56 bits of header, then 488 - 56 zero bits, so the payload
    // is 488 bits before framing.
    tools::BitWriter bits;
    bits.Put(1019, 12);
    bits.Put(satellite, 6);
    bits.Put(0, 30);
    bits.Put(iode, 8);
    bits.Put(0, 488 - 56);
    return tools::FrameRtcm3(bits.Bytes());
}

std::size_t Records(const std::string& text) {
    std::size_t n = 0;
    // Counts GPS records as lines that begin with G after a newline, so a G at the very start of
    // the text is not counted.
    for (std::size_t p = text.find("\nG"); p != std::string::npos; p = text.find("\nG", p + 1)) ++n;
    return n;
}

TEST(RinexRecorder, NavigationFilesBesideTheObservationsStartingWithTheEphemeridesInForce) {
    testsupport::TempDir dir;
    std::mutex mutex;
    std::vector<recording::ClosedFile> closed;
    recording::RinexRecorderOptions options;
    options.dir = dir.Path();
    options.period = recording::Period::kHour;
    options.name = {"BASE", 0, 0, "DEU"};
    {
        recording::RinexRecorder recorder(options, {[&](const recording::ClosedFile& f) {
                                                        std::lock_guard lock(mutex);
                                                        closed.push_back(f);
                                                    },
                                                    {}});
        const auto start = kDay + hours{8} + minutes{59} + seconds{30};
        const auto take = [&](const std::string& bytes, Clock::time_point now) {
            recorder.Take({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, now);
        };
        // Before the first epoch; then a new one and a repeat after the hour's cut.
        take(GpsEphemeris(5, 1), start);
        for (int s = 0; s < 60; ++s) {
            // s = 30 is 09:00:00 UTC, 09:00:18 GPS, which is already in the second hour: satellite
            // 7 is new there and satellite 5 repeats its issue of data.
            if (s == 30) take(GpsEphemeris(7, 2) + GpsEphemeris(5, 1), start + seconds{s});
            take(tools::MakeDemoStationSecond(start + seconds{s}, s), start + seconds{s});
        }
        recorder.Finish(start + seconds{60});
        recorder.Drain();
    }
    const fs::path first = dir.Path() / "2026/350/BASE00DEU_S_20263500800_01H_MN.rnx";
    const fs::path second = dir.Path() / "2026/350/BASE00DEU_S_20263500900_01H_MN.rnx";
    std::map<fs::path, std::uint64_t> records;
    // For a navigation file the epochs field holds its record count.
    for (const auto& f : closed) records[f.path] = f.epochs;
    // One observation file and one navigation file for each of the two hours.
    EXPECT_EQ(closed.size(), 4u);
    EXPECT_EQ(records[first], 1u);
    // The second hour starts with satellite 5 still in force and adds 7. The repeated ephemeris of
    // 5 is not written a second time, so there are two records.
    EXPECT_EQ(records[second], 2u);
    const std::string a = testsupport::ReadFile(first), b = testsupport::ReadFile(second);
    EXPECT_NE(a.find("N: GNSS NAV DATA    M: Mixed"), std::string::npos);
    EXPECT_EQ(Records(a), 1u);
    EXPECT_NE(a.find("\nG05 "), std::string::npos);
    EXPECT_EQ(Records(b), 2u);
    EXPECT_NE(b.find("\nG05 "), std::string::npos);
    EXPECT_NE(b.find("\nG07 "), std::string::npos);
}

}  // namespace
