#pragma once
// What stelvaned says before each Start it presses: one line for the input and one for each
// output, so that a log shows what the run relays where before its connection lines. Built
// from the values Start goes by; never a password, nor a user name.
#include <string>
#include <vector>

#include "app/NtripClientRequest.h"
#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"

namespace service {

struct StartLine {
    std::string tag;   // "input", "output main", or "output " and an extra output's name
    std::string text;  // what it is, e.g. "TCP client 127.0.0.1:5555"

    friend bool operator==(const StartLine&, const StartLine&) = default;
};

// values: the dialog's settings as a Start reads them; extra: its connection options and
// extra outputs; ntripRequest: what an NTRIP client input asks for at this Start (the
// dialog's choice, which also depends on its mount-point list). The serial device of a COM
// name comes from the platform's port table.
std::vector<StartLine> StartLines(const settings::StelvaneSettings& values,
                                  const settings::ExtraSettings& extra,
                                  app::NtripRequestKind ntripRequest);

// One line for each output that relays and shapes the stream, saying how ("shaping main",
// "shaping MNT2@host:port"); StartLines ends with them.
void AddShapingLines(const settings::StelvaneSettings& values, const settings::ExtraSettings& extra,
                     std::vector<StartLine>& lines);

}  // namespace service
