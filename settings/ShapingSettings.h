#pragma once
// The <Shaping> child of MainOutput and Output in StelvaneExtra.cfg, and the texts its
// values are kept as (the window and the file share them). An output without a <Shaping>
// element, or with one that sets nothing, sends the stream as it came.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtcm/ShapingOptions.h"
#include "settings/XmlDocument.h"

namespace settings {

// Reads the <Shaping> child of the current element, when it has one. A value that cannot be
// read keeps its default.
void ReadShaping(XmlDocument& document, rtcm::ShapingOptions& shaping);

// Adds <Shaping> as the last child of the current element, unless no option is set (so a
// file without shaping stays as it was).
void WriteShaping(XmlDocument& document, const rtcm::ShapingOptions& shaping);

// Message numbers (1..4095) separated by spaces or commas; none for any other text.
std::optional<std::vector<int>> ParseMessageList(std::string_view text);
std::string FormatMessageList(const std::vector<int>& messages);

// Three numbers separated by spaces or commas, such as an ECEF position in metres.
std::optional<rtcm::Ecef> ParseTriple(std::string_view text);
std::string FormatEcef(const rtcm::Ecef& position);  // to 0.1 mm

// A number with an optional sign and decimals; none for any other text.
std::optional<double> ParseDecimal(std::string_view text);

// What an output makes of the stream, in one line for the service's start (English, as the
// service's other lines), such as "messages 1006,1033,1074 | position X,Y,Z h=1.5000 as 1006
// every 10 s | MSM4".
std::string ShapingSummary(const rtcm::ShapingOptions& shaping);

}  // namespace settings
