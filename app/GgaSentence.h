#pragma once
// The NMEA GGA sentence the NTRIP client input sends to a caster whose mount point needs to
// know where the user is (a network mount point computes its stream for that place). Pure;
// any thread.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "rtcm/Geodetic.h"

namespace app {

// "$GPGGA,hhmmss.00,ddmm.mmmmm,N,dddmm.mmmmm,E,1,12,1.0,h.hhh,M,0.000,M,,*CS\r\n": the
// position as a fix of quality 1 at the given UTC time (whole seconds), the ellipsoidal
// height as the altitude with a geoid separation of 0, and the checksum of the bytes
// between '$' and '*'.
std::string BuildGgaSentence(const rtcm::Geodetic& position,
                             std::chrono::system_clock::time_point utc);

// The fixed position as the user writes it: "latitude,longitude,height" in degrees and
// metres (north and east positive). Nothing for another text or a place off the Earth.
std::optional<rtcm::Geodetic> ParseGgaPosition(std::string_view text);

}  // namespace app
