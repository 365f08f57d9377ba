/*
 * Turns what a StreamMonitor has decoded into StreamFacts, rewrites those facts for an output that
 * shapes the stream, and formats them as the caster's STR line. FactsOf keeps only messages and
 * systems seen within kForgetMessage, so the entry follows the stream as it changes. ShapedFacts
 * is applied to its result when an output alters what it sends. StrLine only formats.
 */
#include "serving/StreamEntry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "rtcm/Geodetic.h"
#include "rtcm/Gnss.h"

namespace serving {

namespace {

// The short system names source tables use, in the order of rtcm::Gnss.
constexpr const char* kSystemNames[rtcm::kGnssCount] = {"GPS", "GLO", "GAL", "SBAS",
                                                        "QZS", "BDS", "IRS"};

// The frequency band of an MSM signal ID (1..32). The signal table of every system puts the
// signals of one band in one group of six IDs (2-7, 8-13, 14-19, 20-25, 26-29); 30-32 are
// the newer L1/B1 signals.
int BandOf(int signalId) {
    // Examples: ID 2 or 7 gives band 0, 8 gives 1, 14 gives 2 and 26 gives 4; IDs 30 to 32 join
    // band 0.
    if (signalId >= 30) return 0;
    return (signalId - 2) / 6;
}

int FrequenciesOf(const rtcm::GnssObservation& obs) {
    if (obs.signalMask == 0) return obs.signalCount;  // legacy messages: 1 for L1, 2 for L1/L2
    unsigned bands = 0;
    for (int id = 1; id <= 32; ++id) {
        // The mask holds ID 1 in its highest bit, so ID n is bit 32 - n. Example: IDs 2 and 15 set
        // bands 0 and 2, which counts as two frequencies.
        if (obs.signalMask & (1u << (32 - id))) bands |= 1u << BandOf(id);
    }
    return std::popcount(bands);
}

std::string Clean(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // ';' separates the fields of the line, and a line break would end it.
        if (c == ';' || c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

std::string Degrees(const std::optional<double>& value) {
    char text[32];
    // A position not yet known is written as 0.00.
    std::snprintf(text, sizeof text, "%.2f", value.value_or(0.0));
    return text;
}

bool Listed(const std::vector<int>& numbers, int number) {
    return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

}  // namespace

StreamFacts ShapedFacts(StreamFacts facts, const rtcm::ShapingOptions& shaping) {
    std::vector<std::pair<int, std::optional<int>>> messages;
    // Each number is kept once; when it comes again, the shortest known interval wins.
    const auto add = [&messages](int number, std::optional<int> seconds) {
        const auto it = std::find_if(messages.begin(), messages.end(),
                                     [number](const auto& m) { return m.first == number; });
        if (it == messages.end()) {
            messages.emplace_back(number, seconds);
        } else if (seconds && (!it->second || *seconds < *it->second)) {
            it->second = seconds;  // MSM5 and MSM7 of one system both become its MSM4
        }
    };
    for (const auto& [number, seconds] : facts.messages) {
        // An output that sets its own position or descriptors leaves out the stream's messages of
        // that kind and adds its own below.
        if (shaping.setPosition && (number == 1005 || number == 1006)) continue;
        if (shaping.setDescriptors && (number == 1007 || number == 1008 || number == 1033)) {
            continue;
        }
        const int kind = rtcm::MsmKind(number);
        const bool toMsm4 = shaping.msm4 && kind >= 5;
        // If MsmKind gives 7 for 1077, an output sending MSM4 lists it as 1077 - 7 + 4 = 1074.
        const int sent = toMsm4 ? number - kind + 4 : number;
        // A non-empty message list passes only its numbers; a message turned into MSM4 also passes
        // when its MSM4 number is listed.
        if (!shaping.messages.empty() && !Listed(shaping.messages, number) &&
            !(toMsm4 && Listed(shaping.messages, sent))) {
            continue;
        }
        add(sent, seconds);
    }
    // What the output adds comes whether the stream has it or not, once it shows its ID.
    if (shaping.setPosition) {
        // Antenna height 0 sends 1005, any other height 1006; an interval under one second counts
        // as 1.
        add(shaping.antennaHeight == 0 ? 1005 : 1006, std::max(shaping.positionEvery, 1));
        const rtcm::Geodetic position = rtcm::ToGeodetic(shaping.position);
        facts.latitude = position.latitude;
        facts.longitude = position.longitude;
    }
    if (shaping.setDescriptors) {
        add(1033, std::max(shaping.descriptorEvery, 1));
        if (shaping.send1008) add(1008, std::max(shaping.descriptorEvery, 1));
    }
    // Pairs sort by message number first; numbers are unique here, since add merged them.
    std::sort(messages.begin(), messages.end());
    facts.messages = std::move(messages);
    return facts;
}

StreamFacts FactsOf(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    StreamFacts facts;
    facts.rtcm3 = monitor.Health(now).kind != rtcm::StreamKind::kNotRtcm3;
    for (const auto& [number, rate] : monitor.Messages()) {
        // Messages not seen within kForgetMessage drop out of the entry.
        if (rate.Age(now) > kForgetMessage) continue;
        std::optional<int> seconds;
        if (const auto interval = rate.Interval()) {
            // A message more often than once a second still shows 1, never 0.
            seconds = std::max(1, int(std::lround(interval->count() / 1000.0)));
        }
        facts.messages.emplace_back(number, seconds);
    }
    for (std::size_t i = 0; i < rtcm::kGnssCount; ++i) {
        const auto& obs = monitor.Observations()[i];
        if (!obs || now - obs->last > kForgetMessage) continue;
        if (!facts.navSystems.empty()) facts.navSystems += '+';
        facts.navSystems += kSystemNames[i];
        // The carrier is the most frequencies of any one system, capped at 2.
        facts.carrier = std::max(facts.carrier, std::min(2, FrequenciesOf(*obs)));
    }
    if (const auto& geodetic = monitor.Station().geodetic) {
        facts.latitude = geodetic->latitude;
        facts.longitude = geodetic->longitude;
    }
    const auto series = monitor.ByteRates().Series(now);
    std::uint64_t bytes = 0;
    // Sums the last 60 values of the byte-rate series. Example: 60 values of 500 bytes give 30000
    // * 8 / 60 = 4000 bits per second.
    for (std::size_t i = series.size() - 60; i < series.size(); ++i) bytes += series[i];
    facts.bitsPerSecond = static_cast<long long>(bytes * 8 / 60);
    return facts;
}

std::string StrLine(const EntrySettings& settings, const StreamFacts& facts) {
    std::string details;
    for (const auto& [number, seconds] : facts.messages) {
        if (!details.empty()) details += ',';
        details += std::to_string(number);
        // Example: 1006(10),1074(1); a message seen only once has no interval and so no
        // parentheses.
        if (seconds) details += "(" + std::to_string(*seconds) + ")";
    }
    const std::string mountpoint = Clean(settings.mountpoint);
    const std::string identifier =
        settings.identifier.empty() ? mountpoint : Clean(settings.identifier);
    const std::string country = settings.country.empty() ? "XXX" : Clean(settings.country);
    std::string line = "STR;" + mountpoint + ";" + identifier + ";";
    // A stream that is not RTCM 3 gets RAW and an empty details field.
    line += facts.rtcm3 ? "RTCM 3.x;" + details : std::string("RAW;");
    line += ";" + std::to_string(facts.carrier) + ";" + facts.navSystems + ";" +
            Clean(settings.network) + ";" + country + ";" + Degrees(facts.latitude) + ";" +
            Degrees(facts.longitude) + ";0;0;Stelvane;none;" +
            (settings.authentication ? "B" : "N") + ";N;" + std::to_string(facts.bitsPerSecond) +
            ";";
    return line;
}

}  // namespace serving
