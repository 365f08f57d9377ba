#pragma once
// The caster's one source-table entry (its STR line), described from the decoded stream, so
// that the table says what the station really sends and changes when the stream changes.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtcm/ShapingOptions.h"
#include "rtcm/StreamMonitor.h"

namespace serving {

// What the decoded stream tells about itself.
struct StreamFacts {
    bool rtcm3 = true;
    // Message numbers in order with their interval in whole seconds (none before the second
    // arrival).
    std::vector<std::pair<int, std::optional<int>>> messages;
    int carrier = 0;                 // 0 no observations, 1 one frequency, 2 two or more
    std::string navSystems;          // "GPS+GLO+GAL+BDS"; empty before any observation
    std::optional<double> latitude;  // degrees, from the station's position message
    std::optional<double> longitude;
    long long bitsPerSecond = 0;  // over the last minute
};

// A message not seen for this long leaves the table.
inline constexpr rtcm::Milliseconds kForgetMessage{60000};

StreamFacts FactsOf(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now);

// What an output shaped by shaping sends of a stream with these facts: its messages (left
// out, turned into MSM4, its own position and descriptors in place of the stream's) and,
// when it sets one, its position. The bit rate stays the caller's to measure.
StreamFacts ShapedFacts(StreamFacts facts, const rtcm::ShapingOptions& shaping);

// What the settings say.
struct EntrySettings {
    std::string mountpoint;
    std::string identifier;  // empty: the mount point
    std::string network;
    std::string country;  // empty: XXX
    bool authentication = false;
};

// The STR line, without its line end. A ';' or line break in a setting becomes a blank.
std::string StrLine(const EntrySettings& settings, const StreamFacts& facts);

}  // namespace serving
