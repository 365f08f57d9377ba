#pragma once
// What one output makes of the stream: every option unset leaves the stream untouched.
#include <optional>
#include <string>
#include <vector>

#include "rtcm/Geodetic.h"

namespace rtcm {

struct ShapingOptions {
    // Message numbers to send; empty sends all. Frames of other numbers are left out whole.
    std::vector<int> messages;

    // The station's position, sent as 1006 (1005 when the antenna height is 0) in place of
    // the stream's own 1005/1006.
    bool setPosition = false;
    Ecef position;
    double antennaHeight = 0;  // metres
    int positionEvery = 10;    // seconds

    // The antenna and receiver, sent as 1033 (and 1008 when asked) in place of the stream's
    // own 1007/1008/1033.
    bool setDescriptors = false;
    std::string antenna;
    int antennaSetupId = 0;
    std::string antennaSerial;
    std::string receiverType;
    std::string firmware;
    std::string receiverSerial;
    bool send1008 = false;
    int descriptorEvery = 10;  // seconds

    // Written into every message that carries a reference station ID.
    std::optional<int> stationId;

    // MSM5, MSM6 and MSM7 become MSM4.
    bool msm4 = false;

    // Bytes in no RTCM 3 frame (NMEA, UBX, noise) are left out.
    bool dropOther = false;

    // Whether any option is set; an output without is a plain pass-through.
    bool Active() const {
        return !messages.empty() || setPosition || setDescriptors || stationId || msm4 || dropOther;
    }

    bool operator==(const ShapingOptions&) const = default;
};

}  // namespace rtcm
