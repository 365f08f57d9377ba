// RTKLIB's convbin (Debian rtklib), a reader nobody here wrote, turns a station's MSM7 and
// what a shaped output makes of it (MSM4, the surveyed position and antenna, another station
// ID) into RINEX: every observation MSM4 carries agrees with the station's within MSM4's
// resolution, none is missing, and the header shows the position and antenna as set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>

#include "rtcm/Messages.h"
#include "rtcm/Shaper.h"
#include "tests/rtcm/Str2StrConverter.h"
#include "tests/rtcm/UbxRawxLog.h"
#include "tests/support/TempDir.h"
#include "tools/DemoStream.h"

namespace {

using testsupport::TempDir;

constexpr double kSpeedOfLight = 299792458.0;
// MSM4's units: fine pseudorange 2^-24 ms, fine phase range 2^-29 ms, CNR 1 dB-Hz.
const double kPseudorangeUnit = std::ldexp(1e-3, -24) * kSpeedOfLight;
const double kPhaseUnit = std::ldexp(1e-3, -29) * kSpeedOfLight;

bool ConvbinInstalled() {
    return ::access("/usr/bin/convbin", X_OK) == 0;
}

struct Rinex {
    std::map<std::string, std::string> header;  // label -> the line's first 60 characters
    // "epoch|satellite|observation type" -> value
    std::map<std::string, double> observations;
    std::map<char, std::vector<std::string>> types;  // of each system
};

Rinex ReadRinex(const std::string& text) {
    Rinex rinex;
    std::istringstream lines(text);
    std::string line;
    char system = 0;
    while (std::getline(lines, line)) {
        if (line.size() < 61) continue;
        const std::string label = line.substr(60, line.find_last_not_of(" \r") - 59);
        if (label == "END OF HEADER") break;
        rinex.header[label] = line.substr(0, 60);
        if (label == "SYS / # / OBS TYPES") {
            if (line[0] != ' ') system = line[0];
            std::istringstream types(line.substr(7, 53));
            std::string type;
            while (types >> type) rinex.types[system].push_back(type);
        }
    }
    std::string epoch;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '>') {
            epoch = line.substr(2, 27);
            continue;
        }
        const std::string satellite = line.substr(0, 3);
        const auto& types = rinex.types[line[0]];
        for (std::size_t i = 0; i < types.size(); ++i) {
            const std::size_t at = 3 + 16 * i;
            if (at + 14 > line.size()) break;
            const std::string field = line.substr(at, 14);
            if (field.find_first_not_of(' ') == std::string::npos) continue;
            rinex.observations[epoch + "|" + satellite + "|" + types[i]] = std::stod(field);
        }
    }
    return rinex;
}

// convbin on an RTCM 3 file; `approximate` is a time near the stream's, for its GPS week.
Rinex Convbin(const TempDir& dir, const std::string& name, const std::string& bytes,
              std::time_t approximate) {
    const auto input = dir.Path() / (name + ".rtcm3");
    const auto output = dir.Path() / (name + ".obs");
    testsupport::WriteFile(input, bytes);
    char tr[32];
    std::tm utc{};
    ::gmtime_r(&approximate, &utc);
    std::strftime(tr, sizeof tr, "%Y/%m/%d %H:%M:%S", &utc);
    const std::string command = std::string("timeout 60 convbin -r rtcm3 -tr \"") + tr + "\" -o '" +
                                output.string() + "' '" + input.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadRinex(testsupport::ReadFile(output));
}

rtcm::ShapingOptions Msm4WithSurveyedStation() {
    rtcm::ShapingOptions o;
    o.msm4 = true;
    o.setPosition = true;
    o.position = {-2148744.3971, 4426641.2028, 4044655.8569};
    o.antennaHeight = 1.5432;
    o.setDescriptors = true;
    o.antenna = "LEIAR25.R4      LEIT";
    o.antennaSerial = "725123";
    o.receiverType = "LEICA GR50";
    o.firmware = "4.50";
    o.receiverSerial = "1830123";
    o.send1008 = true;
    return o;
}

std::string Shape(const rtcm::ShapingOptions& options, const std::string& input) {
    rtcm::Shaper shaper(options);
    std::string out;
    // In pieces of 100 bytes a second apart, as a receiver's stream arrives.
    rtcm::TimePoint now{};
    for (std::size_t pos = 0; pos < input.size(); pos += 100, now += std::chrono::seconds(1)) {
        const std::size_t size = std::min<std::size_t>(100, input.size() - pos);
        shaper.Shape({reinterpret_cast<const std::uint8_t*>(input.data()) + pos, size}, now, out);
    }
    return out;
}

// Every observation of `station` that MSM4 carries is in `shaped`, within MSM4's resolution
// and the three decimals RINEX keeps. MSM4 has no Doppler, and no GLONASS frequency channel
// (MSM5 and MSM7 carry it): without a 1020 ephemeris in the stream a reader cannot give a
// GLONASS phase in cycles, so convbin leaves it out; the writer tests cover those fields.
void ExpectSameObservations(const Rinex& station, const Rinex& shaped) {
    ASSERT_FALSE(station.observations.empty());
    int compared = 0;
    for (const auto& [key, value] : station.observations) {
        const char kind = key[key.rfind('|') + 1];
        if (kind == 'D') continue;
        const bool glonassPhase = key[key.find('|') + 1] == 'R' && kind == 'L';
        if (glonassPhase && !shaped.observations.contains(key)) continue;
        const auto it = shaped.observations.find(key);
        if (it == shaped.observations.end()) {
            ADD_FAILURE() << "missing " << key;
            continue;
        }
        ++compared;
        // Phase in cycles: the unit over the shortest wavelength of these systems (19 cm).
        const double tolerance = kind == 'C'   ? kPseudorangeUnit / 2 + 0.001
                                 : kind == 'L' ? kPhaseUnit / 0.19 / 2 + 0.001
                                               : 0.5 + 0.001;
        EXPECT_NEAR(it->second, value, tolerance) << key;
    }
    EXPECT_GT(compared, 0);
}

void ExpectSurveyedStation(const Rinex& shaped, const rtcm::ShapingOptions& o) {
    char position[64];
    std::snprintf(position, sizeof position, "%14.4f%14.4f%14.4f", o.position.x, o.position.y,
                  o.position.z);
    EXPECT_EQ(shaped.header.at("APPROX POSITION XYZ").substr(0, 42), position);
    EXPECT_EQ(std::stod(shaped.header.at("ANTENNA: DELTA H/E/N").substr(0, 14)), o.antennaHeight);
    EXPECT_EQ(shaped.header.at("ANT # / TYPE").substr(0, 40),
              (o.antennaSerial + std::string(20 - o.antennaSerial.size(), ' ') + o.antenna));
    const std::string receiver = shaped.header.at("REC # / TYPE / VERS");
    EXPECT_EQ(receiver.substr(0, 20).find(o.receiverSerial), 0u) << receiver;
    EXPECT_EQ(receiver.substr(20, 20).find(o.receiverType), 0u) << receiver;
    EXPECT_EQ(receiver.substr(40, 20).find(o.firmware), 0u) << receiver;
}

TEST(ConvbinOracle, DemoStationAsMsm4WithTheSurveyedPosition) {
    if (!ConvbinInstalled()) GTEST_SKIP() << "convbin (Debian rtklib) is missing";
    TempDir dir;
    const auto now = std::chrono::system_clock::now();
    std::string station;
    for (long second = 0; second < 12; ++second) {
        station += tools::MakeDemoStationSecond(now + std::chrono::seconds(second), second);
    }
    const auto options = Msm4WithSurveyedStation();
    const std::time_t approximate = std::chrono::system_clock::to_time_t(now);
    const Rinex in = Convbin(dir, "station", station, approximate);
    const Rinex out = Convbin(dir, "shaped", Shape(options, station), approximate);
    ExpectSameObservations(in, out);
    ExpectSurveyedStation(out, options);
}

TEST(ConvbinOracle, MultiSystemReceiverStreamAsMsm4) {
    if (!ConvbinInstalled() || !rtcmtest::Str2StrInstalled()) {
        GTEST_SKIP() << "convbin or str2str (Debian rtklib) is missing";
    }
    TempDir dir;
    // GPS, GLONASS, Galileo, BeiDou and QZSS on one and two signals, by RTKLIB's own encoder.
    const std::vector<rtcmtest::RawxMeasurement> log = {
        {0, 3, 0},  {0, 7, 0},  {0, 12, 0}, {0, 3, 3},  {0, 12, 3}, {6, 5, 0},
        {6, 14, 0}, {2, 11, 0}, {2, 11, 5}, {3, 20, 0}, {3, 33, 0}, {5, 2, 0}};
    constexpr double kTow = 345600.0;  // Thursday 00:00:00 GPS time of week 2300
    constexpr int kEpochs = 5;
    testsupport::WriteFile(dir.Path() / "raw.ubx", rtcmtest::MakeRawxLog(log, kTow, 2300, kEpochs));
    std::string station;
    int frames = 0;
    rtcmtest::ConvertWithStr2Str((dir.Path() / "raw.ubx").string(), "ubx",
                                 {"-msg", "1006,1077,1087,1097,1117,1127", "-sta", "3021"},
                                 [&](const std::string& piece) {
                                     for (char c : piece)
                                         frames += static_cast<unsigned char>(c) == 0xD3;
                                     return frames >= 5 * kEpochs;
                                 },
                                 station);
    ASSERT_FALSE(station.empty());
    // 2024-02-08 00:00:00 GPS time.
    const std::time_t approximate = 315964800 + 2300 * 604800 + static_cast<std::time_t>(kTow);
    const auto options = Msm4WithSurveyedStation();
    const Rinex in = Convbin(dir, "station", station, approximate);
    const Rinex out = Convbin(dir, "shaped", Shape(options, station), approximate);
    ExpectSameObservations(in, out);
    ExpectSurveyedStation(out, options);

    // Another station ID throughout: convbin keeps every observation (it drops messages
    // whose station ID differs from the stream's), and each frame carries the new ID.
    auto renamed = options;
    renamed.stationId = 77;
    const std::string shaped = Shape(renamed, station);
    ExpectSameObservations(in, Convbin(dir, "renamed", shaped, approximate));
    std::size_t pos = 0;
    int checked = 0;
    while (pos + 6 <= shaped.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(shaped.data()) + pos;
        const std::size_t length = ((bytes[1] & 3u) << 8) | bytes[2];
        const rtcm::Payload payload{bytes + 3, length};
        if (const auto h = rtcm::DecodeObservationHeader(payload)) {
            EXPECT_EQ(h->stationId, 77);
            ++checked;
        }
        if (const auto s = rtcm::DecodeStationPosition(payload)) {
            EXPECT_EQ(s->stationId, 77);
        }
        pos += length + 6;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
