#pragma once
// What RINEX 3.04 calls the systems and the MSM signals, and the signals' carrier
// frequencies. Pure tables.
#include <optional>
#include <string_view>

#include "rtcm/Gnss.h"

namespace recording {

// 'G', 'R', 'E', 'S', 'J', 'C', 'I'.
char RinexSystem(rtcm::Gnss gnss);

// The band and attribute of an MSM signal ("1C" for GPS signal 2, L1 C/A); empty for a
// signal id RINEX has no code for.
std::string_view RinexSignalCode(rtcm::Gnss gnss, int signalId);

// The carrier frequency (Hz) of a signal of that band and code; GLONASS's FDMA bands need
// the satellite's frequency channel. None when it is not known.
std::optional<double> CarrierFrequency(rtcm::Gnss gnss, std::string_view code,
                                       std::optional<int> glonassChannel);

}  // namespace recording
