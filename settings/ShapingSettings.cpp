/*
 * Reads and writes the shaping options as a <Shaping> XML element and provides the text parsers
 * and formatters that ShapingFields shares. Numbers are parsed with std::from_chars after
 * trimming, so trailing characters are rejected and no locale is involved. Words are split on
 * spaces, tabs and commas. ReadShaping fills a fresh options object, keeps each default whose
 * element is missing or out of range, and assigns it only when <Shaping> exists. WriteShaping
 * writes every child in one fixed order, or nothing when no option is active, and ShapingSummary
 * renders the active options as a single line.
 */
#include "settings/ShapingSettings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Text.h"

namespace settings {

namespace {

// If this were lower than the bound in ShapingFields.cpp, a typed position could be saved but then
// dropped on the next read.
constexpr double kMaxCoordinate = 13743895.3471;  // what 1005/1006 can carry, in metres

// The words of a text separated by spaces, tabs or commas.
std::vector<std::string_view> Words(std::string_view text) {
    // Runs of separators collapse, so "1005,, 1006" gives two words and an empty or separator-only
    // text gives none. The views point into text and must not outlive it.
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t,", pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find_first_of(" \t,", start);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

// The trimmed copy must be consumed in full, so "12a" and "" fail. from_chars takes no leading
// '+', so "+5" fails here although ParseDecimal allows it; a value too large for int is an error
// and gives nullopt.
std::optional<int> ParseInteger(std::string_view typed, int low, int high) {
    const std::string text = platform::Trim(std::string(typed));
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Always four decimals: 1.5 gives "1.5000".
std::string Fixed4(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// Leaves value unchanged when no child of that name is found, which is why callers clear text
// between reads that share it.
void Read(XmlDocument& document, const char* name, std::string& value) {
    if (document.FindChildElement(name)) value = document.ChildText();
}

// Only exactly "1" or "0" after trimming changes the flag; any other text keeps the default.
void ReadFlag(XmlDocument& document, const char* name, bool& value) {
    if (!document.FindChildElement(name)) return;
    const std::string text = platform::Trim(document.ChildText());
    if (text == "1" || text == "0") value = text == "1";
}

// A missing child, or a number outside low..high, keeps value as it was.
void ReadInteger(XmlDocument& document, const char* name, int low, int high, int& value) {
    if (!document.FindChildElement(name)) return;
    if (auto number = ParseInteger(document.ChildText(), low, high)) value = *number;
}

}  // namespace

// An empty or separator-only text gives an empty list, not nullopt; duplicates are kept in order.
// "1005, 1074 1084" gives {1005, 1074, 1084}.
std::optional<std::vector<int>> ParseMessageList(std::string_view text) {
    std::vector<int> numbers;
    for (std::string_view word : Words(text)) {
        const auto number = ParseInteger(word, 1, 4095);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

// Space-separated, which ParseMessageList reads back into the same list.
std::string FormatMessageList(const std::vector<int>& messages) {
    std::string text;
    for (int number : messages) {
        if (!text.empty()) text += ' ';
        text += std::to_string(number);
    }
    return text;
}

// A leading '+' is skipped by hand because from_chars accepts only '-'. chars_format::fixed
// rejects exponents such as "1e3", and the full-length check rejects trailing text. isfinite
// rejects infinities and NaN; an empty text or "+" alone fails.
std::optional<double> ParseDecimal(std::string_view text) {
    const std::string trimmed = platform::Trim(std::string(text));
    const char* begin = trimmed.data();
    if (!trimmed.empty() && trimmed[0] == '+') ++begin;
    double value = 0;
    const auto [end, error] =
        std::from_chars(begin, trimmed.data() + trimmed.size(), value, std::chars_format::fixed);
    if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<rtcm::Ecef> ParseTriple(std::string_view text) {
    const auto words = Words(text);
    // Exactly three words: "1 2" and "1 2 3 4" fail, as does any word that is not a decimal.
    if (words.size() != 3) return std::nullopt;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        const auto number = ParseDecimal(words[static_cast<std::size_t>(i)]);
        if (!number) return std::nullopt;
        v[i] = *number;
    }
    return rtcm::Ecef{v[0], v[1], v[2]};
}

std::string FormatEcef(const rtcm::Ecef& p) {
    return Fixed4(p.x) + " " + Fixed4(p.y) + " " + Fixed4(p.z);
}

void ReadShaping(XmlDocument& document, rtcm::ShapingOptions& shaping) {
    // After a successful Enter, Leave runs on every path, whether or not <Shaping> is found.
    if (!document.Enter()) return;
    if (document.FindElement("Shaping")) {
        // Filled from scratch, so options the file lacks take ShapingOptions' defaults rather than
        // the caller's earlier values, and shaping changes only when <Shaping> exists.
        rtcm::ShapingOptions read;
        std::string text;
        Read(document, "Messages", text);
        if (auto list = ParseMessageList(text)) read.messages = *list;
        text.clear();
        Read(document, "Position", text);
        // No latitude and longitude conversion here: the file holds ECEF. An empty or
        // out-of-bounds <Position> leaves setPosition false.
        const auto position = ParseTriple(text);
        if (position && std::fabs(position->x) <= kMaxCoordinate &&
            std::fabs(position->y) <= kMaxCoordinate && std::fabs(position->z) <= kMaxCoordinate) {
            read.setPosition = true;
            read.position = *position;
        }
        text.clear();
        Read(document, "AntennaHeight", text);
        // Same 0 to 6.5535 range as OptionsOf; any other value keeps the default height.
        if (auto height = ParseDecimal(text); height && *height >= 0 && *height <= 6.5535) {
            read.antennaHeight = *height;
        }
        ReadInteger(document, "PositionEvery", 1, 3600, read.positionEvery);
        Read(document, "Antenna", read.antenna);
        ReadInteger(document, "AntennaSetupId", 0, 255, read.antennaSetupId);
        Read(document, "AntennaSerial", read.antennaSerial);
        Read(document, "ReceiverType", read.receiverType);
        Read(document, "Firmware", read.firmware);
        Read(document, "ReceiverSerial", read.receiverSerial);
        ReadFlag(document, "Send1008", read.send1008);
        ReadInteger(document, "DescriptorEvery", 1, 3600, read.descriptorEvery);
        // The descriptors are sent when they name an antenna.
        read.setDescriptors = !platform::Trim(read.antenna).empty();
        text.clear();
        Read(document, "StationId", text);
        // An empty or invalid <StationId> gives nullopt, clearing the ID rather than keeping a
        // default.
        read.stationId = ParseInteger(text, 0, 4095);
        ReadFlag(document, "Msm4", read.msm4);
        ReadFlag(document, "DropOther", read.dropOther);
        shaping = std::move(read);
    }
    document.Leave();
}

void WriteShaping(XmlDocument& document, const rtcm::ShapingOptions& s) {
    // Returns before Enter when nothing is active, so no Leave is owed; children are then written
    // in the order ReadShaping reads them.
    if (!s.Active() || !document.Enter()) return;
    document.AddElement("Shaping");
    document.AddChildElement("Messages", FormatMessageList(s.messages));
    // An unset position, antenna or station ID is written as an empty element rather than left
    // out, and ReadShaping reads each back as unset.
    document.AddChildElement("Position", s.setPosition ? FormatEcef(s.position) : "");
    document.AddChildElement("AntennaHeight", Fixed4(s.antennaHeight));
    document.AddChildElement("PositionEvery", std::to_string(s.positionEvery));
    document.AddChildElement("Antenna", s.setDescriptors ? s.antenna : "");
    document.AddChildElement("AntennaSetupId", std::to_string(s.antennaSetupId));
    document.AddChildElement("AntennaSerial", s.antennaSerial);
    document.AddChildElement("ReceiverType", s.receiverType);
    document.AddChildElement("Firmware", s.firmware);
    document.AddChildElement("ReceiverSerial", s.receiverSerial);
    document.AddChildElement("Send1008", s.send1008 ? "1" : "0");
    document.AddChildElement("DescriptorEvery", std::to_string(s.descriptorEvery));
    document.AddChildElement("StationId", s.stationId ? std::to_string(*s.stationId) : "");
    document.AddChildElement("Msm4", s.msm4 ? "1" : "0");
    document.AddChildElement("DropOther", s.dropOther ? "1" : "0");
    document.Leave();
}

// Message numbers are joined with commas: {1006, 1033} gives "messages 1006,1033". The position
// part says 1005 when the antenna height is exactly 0 and 1006 otherwise. The result is empty when
// nothing is set.
std::string ShapingSummary(const rtcm::ShapingOptions& s) {
    std::vector<std::string> parts;
    if (!s.messages.empty()) {
        std::string list = FormatMessageList(s.messages);
        for (char& c : list) c = c == ' ' ? ',' : c;
        parts.push_back("messages " + list);
    }
    if (s.setPosition) {
        const rtcm::Ecef& p = s.position;
        parts.push_back("position " + Fixed4(p.x) + "," + Fixed4(p.y) + "," + Fixed4(p.z) +
                        " h=" + Fixed4(s.antennaHeight) + " as " +
                        (s.antennaHeight == 0 ? "1005" : "1006") + " every " +
                        std::to_string(s.positionEvery) + " s");
    }
    if (s.setDescriptors) {
        parts.push_back("antenna \"" + s.antenna + "\" as 1033" + (s.send1008 ? "+1008" : "") +
                        " every " + std::to_string(s.descriptorEvery) + " s");
    }
    if (s.stationId) parts.push_back("station ID " + std::to_string(*s.stationId));
    if (s.msm4) parts.push_back("MSM4");
    if (s.dropOther) parts.push_back("RTCM only");
    std::string line;
    // The first part gets no " | " because line is still empty.
    for (const auto& part : parts) line += (line.empty() ? "" : " | ") + part;
    return line;
}

}  // namespace settings
