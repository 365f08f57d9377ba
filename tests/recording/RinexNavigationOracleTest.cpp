// Our RINEX navigation files against RTKLIB's convbin (Debian rtklib) on the same raw file:
// ephemerides of every system with random field values, so each bit of each field reaches
// both decoders, and every value of every record must agree within the format's precision.
// Also the writer's own rules: a record per change, and each file starting with the
// ephemerides in force.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recording/GnssTime.h"
#include "recording/RinexNavigationWriter.h"
#include "rtcm/FrameScanner.h"
#include "tests/support/TempDir.h"
#include "tools/Rtcm3Messages.h"

namespace {

using namespace std::chrono;

const recording::Clock::time_point kStart = sys_days{year{2026} / December / day{16}} + hours{8};
constexpr std::int64_t kWeekMs = 7 * 86400LL * 1000;

// One message's fields in order; what a field is not given is random.
class Message {
  public:
    Message(int number, std::mt19937_64& random) : m_random(random) { Put(number, 12); }
    Message& Put(std::uint64_t value, unsigned width) {
        m_bits.Put(value, width);
        return *this;
    }
    Message& Random(unsigned width) { return Put(m_random() & ((1ULL << width) - 1), width); }
    std::string Frame() const { return tools::FrameRtcm3(m_bits.Bytes()); }

  private:
    std::mt19937_64& m_random;
    tools::BitWriter m_bits;
};

// Ephemerides as a stream carries them: their time within two hours of the clock's (RTKLIB
// drops ones far from it), in units of `unit` seconds of the week.
std::uint64_t NearTime(std::mt19937_64& r, std::int64_t nearSecondsOfWeek, int unit) {
    return static_cast<std::uint64_t>(nearSecondsOfWeek - 7200 + static_cast<int>(r() % 14400)) /
           unit;
}

std::string Gps(std::mt19937_64& r, int satellite, int week, std::int64_t sow) {
    const auto toc = NearTime(r, sow, 16);
    Message m(1019, r);
    m.Put(satellite, 6).Put(week % 1024, 10).Put(r() % 15, 4).Random(2).Random(14).Random(8);
    m.Put(toc, 16).Random(8).Random(16).Random(22).Random(10);
    m.Random(16).Random(16).Random(32).Random(16).Random(32).Random(16).Random(32);
    m.Put(toc, 16).Random(16).Random(32).Random(16).Random(32).Random(16).Random(32).Random(24);
    m.Random(8).Random(6).Random(1).Random(1);
    return m.Frame();
}

// `tb`: the ephemeris' time in quarter hours of the Moscow day; `tk`: when its frame began,
// in seconds of that day.
std::string Glonass(std::mt19937_64& r, int satellite, int tb, int tk) {
    Message m(1020, r);
    m.Put(satellite, 6).Put(r() % 14, 5).Random(4).Put(tk / 3600, 5).Put(tk / 60 % 60, 6);
    m.Put(tk / 30 % 2, 1).Random(1).Random(1).Put(tb, 7);
    for (int axis = 0; axis < 3; ++axis) m.Random(24).Random(27).Random(5);
    m.Random(1).Random(11).Random(3).Random(22).Random(5).Random(5);
    // P4, FT, NT, M, the additional data and its flag, NA, tau c, N4, tau GPS, ln, reserved.
    m.Random(1).Random(4).Random(11).Random(2).Random(1).Random(11).Random(32).Random(5);
    m.Random(22).Random(1).Random(7);
    return m.Frame();
}

std::string Beidou(std::mt19937_64& r, int satellite, int week, std::int64_t sow) {
    const auto toc = NearTime(r, sow, 8);
    Message m(1042, r);
    m.Put(satellite, 6).Put(week, 13).Put(r() % 15, 4).Random(14).Random(5);
    m.Put(toc, 17).Random(11).Random(22).Random(24).Random(5);
    m.Random(18).Random(16).Random(32).Random(18).Random(32).Random(18).Random(32);
    m.Put(toc, 17).Random(18).Random(32).Random(18).Random(32).Random(18).Random(32).Random(24);
    m.Random(10).Random(10).Random(1);
    return m.Frame();
}

std::string Galileo(std::mt19937_64& r, int number, int satellite, int week, std::int64_t sow) {
    const auto toc = NearTime(r, sow, 60);
    Message m(number, r);
    m.Put(satellite, 6).Put(week, 12).Random(10).Put(r() % 126, 8).Random(14);
    m.Put(toc, 14).Random(6).Random(21).Random(31);
    m.Random(16).Random(16).Random(32).Random(16).Random(32).Random(16).Random(32);
    m.Put(toc, 14).Random(16).Random(32).Random(16).Random(32).Random(16).Random(32).Random(24);
    if (number == 1045) {
        m.Random(10).Random(2).Random(1).Random(7);
    } else {
        m.Random(10).Random(10).Random(2).Random(1).Random(2).Random(1).Random(2);
    }
    return m.Frame();
}

// `fitFlag`: the fit interval flag to send, random when negative.
std::string Qzss(std::mt19937_64& r, int satellite, int week, std::int64_t sow, int fitFlag = -1) {
    const auto toc = NearTime(r, sow, 16);
    Message m(1044, r);
    m.Put(satellite, 4).Put(toc, 16).Random(8).Random(16).Random(22).Random(8);
    m.Random(16).Random(16).Random(32).Random(16).Random(32).Random(16).Random(32);
    m.Put(toc, 16).Random(16).Random(32).Random(16).Random(32).Random(16).Random(32).Random(24);
    m.Random(14).Random(2).Put(week % 1024, 10).Put(r() % 15, 4).Random(6).Random(8).Random(10);
    if (fitFlag < 0) {
        m.Random(1);
    } else {
        m.Put(fitFlag, 1);
    }
    return m.Frame();
}

// Every system's ephemerides, each sent twice as a stream repeats them.
std::string EphemerisStream(std::int64_t nearGps, std::uint64_t seed) {
    std::mt19937_64 r(seed);
    const int gpsWeek = static_cast<int>(nearGps / kWeekMs);
    const int beidouWeek = static_cast<int>((nearGps - 14000) / kWeekMs) - 1356;
    const std::int64_t sow = nearGps % kWeekMs / 1000;
    const std::int64_t beidouSow = (nearGps - 14000) % kWeekMs / 1000;
    const int moscow = static_cast<int>((nearGps / 1000 - 18 + 3 * 3600) % 86400);
    std::string raw;
    for (int s = 1; s <= 32; ++s) {
        std::string frames = Gps(r, s, gpsWeek, sow);
        if (s <= 24) {
            // The clock's time of the Moscow day; the frame began up to half an hour before
            // the ephemeris' time.
            const int tb = (moscow - 3600) / 900 + static_cast<int>(r() % 8);
            frames += Glonass(r, s, tb, tb * 900 - static_cast<int>(r() % 60) * 30);
        }
        if (s <= 10) frames += Qzss(r, s, gpsWeek, sow);
        if (s <= 30) {
            frames += Beidou(r, s, beidouWeek, beidouSow) +
                      Galileo(r, 1045, s, gpsWeek - 1024, sow) +
                      Galileo(r, 1046, s, gpsWeek - 1024, sow);
        }
        raw += frames + frames;
    }
    return raw;
}

std::string Ours(const std::string& raw, std::int64_t nearGps) {
    std::string body;
    recording::RinexNavigationWriter writer("Stelvane", [&](std::string_view t) { body += t; });
    struct Sink : rtcm::FrameScanner::Sink {
        recording::RinexNavigationWriter* writer;
        std::int64_t near;
        void OnFrame(std::span<const std::uint8_t> payload) override {
            writer->TakeFrame(payload, near);
        }
    } sink;
    sink.writer = &writer;
    sink.near = nearGps;
    rtcm::FrameScanner scanner(sink);
    scanner.Feed({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
    return writer.Header("20261216 090000 UTC") + body;
}

std::string Convbin(const testsupport::TempDir& dir, const std::string& raw, std::int64_t nearGps) {
    const recording::CalendarTime t = recording::GpsCalendar(nearGps);
    char near[64];
    std::snprintf(near, sizeof near, "\"%04d/%02d/%02d %02d:%02d:00\"", t.year, t.month, t.day,
                  t.hour, t.minute);
    const std::string out = (dir.Path() / "convbin.nav").string();
    const std::string command = "timeout 60 convbin -r rtcm3 -tr " + std::string(near) +
                                " -v 3.04 -o " + (dir.Path() / "convbin.obs").string() + " -n " +
                                out + " " + raw + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return testsupport::ReadFile(out);
}

// A navigation file's records by satellite and epoch (and, for Galileo, data sources): the
// values in order, fixed columns of 19 (4 columns of indent on the orbit lines).
using Records = std::map<std::string, std::vector<double>>;
Records ReadNavigation(const std::string& text) {
    Records records;
    std::istringstream in(text);
    std::string line;
    bool body = false;
    std::string key;
    const auto values = [](const std::string& l, std::size_t from, std::vector<double>& out) {
        for (std::size_t p = from; p + 19 <= l.size() + 0; p += 19) {
            std::string field = l.substr(p, 19);
            for (char& c : field) c = c == 'D' ? 'E' : c;
            out.push_back(std::strtod(field.c_str(), nullptr));
        }
    };
    while (std::getline(in, line)) {
        if (!body) {
            body = line.find("END OF HEADER") != std::string::npos;
            continue;
        }
        if (line.empty()) continue;
        if (line[0] != ' ') {
            key = line.substr(0, 23);
            values(line, 23, records[key]);
        } else {
            values(line, 4, records[key]);
        }
    }
    // Galileo's I/NAV and F/NAV records of one epoch: told apart by their data sources.
    Records keyed;
    for (auto& [k, v] : records) {
        keyed[k[0] == 'E' && v.size() > 20 ? k + " " + std::to_string(v[20]) : k] = v;
    }
    return keyed;
}

TEST(RinexNavigationOracle, EphemeridesAgreeWithConvbin) {
    if (access("/usr/bin/convbin", X_OK) != 0) GTEST_SKIP() << "convbin (Debian rtklib) is missing";
    const std::int64_t near = recording::GpsMsFromUtc(kStart);
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        testsupport::TempDir dir;
        const std::string raw = EphemerisStream(near, seed);
        const auto rawPath = dir.Path() / "raw.rtcm3";
        testsupport::WriteFile(rawPath, raw);
        const std::string oursText = Ours(raw, near);
        testsupport::WriteFile(dir.Path() / "ours.rnx", oursText);
        const Records theirs = ReadNavigation(Convbin(dir, rawPath.string(), near));
        const Records ours = ReadNavigation(oursText);
        // 32 GPS, 24 GLONASS, 10 QZSS, 30 BeiDou, 30 Galileo twice: each once, for all the
        // repeats.
        EXPECT_EQ(ours.size(), 32u + 24u + 10u + 30u + 60u) << "seed " << seed;
        std::size_t compared = 0;
        for (const auto& [key, values] : ours) {
            const auto it = theirs.find(key);
            if (it == theirs.end()) {
                ADD_FAILURE() << "seed " << seed << ": convbin has no record " << key;
                continue;
            }
            ++compared;
            ASSERT_GE(values.size(), it->second.size() - (key[0] == 'R' ? 0 : 1)) << key;
            for (std::size_t i = 0; i < std::min(values.size(), it->second.size()); ++i) {
                // The transmission time is when the message came: the clock's, not the
                // message's, on both sides.
                if (key[0] != 'R' && i == 27) continue;
                // QZSS's fit interval flag: RTKLIB writes 0 for both values the message sends
                // (it turns "more than two hours" into 0 hours, then into flag 0); ours is the
                // flag as sent.
                if (key[0] == 'J' && i == 28) continue;
                // D19.12 holds 12 or 13 digits of the value.
                const double a = values[i], b = it->second[i];
                EXPECT_LE(std::fabs(a - b), 1e-11 * std::max(std::fabs(a), std::fabs(b)))
                    << "seed " << seed << " " << key << " value " << i << ": " << a << " " << b;
            }
        }
        EXPECT_EQ(compared, theirs.size()) << "seed " << seed;
    }
}

TEST(RinexNavigationWriter, ARecordPerChangeAndEachFileStartsWithTheEphemeridesInForce) {
    const std::int64_t near = recording::GpsMsFromUtc(kStart);
    const int week = static_cast<int>(near / kWeekMs);
    const std::int64_t sow = near % kWeekMs / 1000;
    // The same seed gives the same fields.
    const auto gps = [&](std::uint64_t seed) {
        std::mt19937_64 r(seed);
        return Gps(r, 1, week, sow);
    };
    const auto glonass = [](int tb, int tk) {
        std::mt19937_64 r(7);
        return Glonass(r, 1, tb, tk);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::int64_t>> frames;  // and the clock's time
        std::uint64_t records;
    } cases[] = {
        {"a GPS ephemeris repeated an hour later", {{gps(1), near}, {gps(1), near + 3600000}}, 1},
        {"the next GPS ephemeris", {{gps(1), near}, {gps(2), near}}, 2},
        {"GLONASS: the next frame of the same ephemeris",
         {{glonass(40, 35000), near}, {glonass(40, 35030), near}},
         1},
        {"GLONASS: the next ephemeris",
         {{glonass(40, 35000), near}, {glonass(42, 36000), near}},
         2},
    };
    for (const auto& c : cases) {
        std::size_t bodyRecords = 0;
        recording::RinexNavigationWriter writer(
            "Stelvane", [&](std::string_view text) { bodyRecords += text[0] != ' '; });
        for (const auto& [frame, clock] : c.frames) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
            writer.TakeFrame({bytes + 3, frame.size() - 6}, clock);
        }
        EXPECT_EQ(writer.Records(), c.records) << c.what;
        EXPECT_EQ(bodyRecords, c.records) << c.what;
        // The next file starts with the satellite's last ephemeris.
        writer.StartFile();
        EXPECT_EQ(writer.Records(), 1u) << c.what;
        EXPECT_EQ(bodyRecords, c.records + 1) << c.what;
    }
}

// The one field RTKLIB does not write as sent: QZSS's fit interval flag (0: two hours).
TEST(RinexNavigationWriter, QzssFitIntervalFlagAsSent) {
    const std::int64_t near = recording::GpsMsFromUtc(kStart);
    for (const int flag : {0, 1}) {
        std::mt19937_64 r(5);
        const std::string frame =
            Qzss(r, 3, static_cast<int>(near / kWeekMs), near % kWeekMs / 1000, flag);
        std::string body;
        recording::RinexNavigationWriter writer("Stelvane", [&](std::string_view t) { body += t; });
        writer.TakeFrame(
            {reinterpret_cast<const std::uint8_t*>(frame.data()) + 3, frame.size() - 6}, near);
        const auto records = ReadNavigation(writer.Header("20261216 090000 UTC") + body);
        ASSERT_EQ(records.size(), 1u);
        const std::vector<double>& values = records.begin()->second;
        ASSERT_EQ(values.size(), 29u);
        EXPECT_EQ(values[28], flag);
    }
}

}  // namespace
