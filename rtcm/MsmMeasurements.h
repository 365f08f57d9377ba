#pragma once
// The measurements of an MSM message (1071..1137, kinds 1..7): for every satellite and signal
// the message carries, the ranges in metres as the message states them. Turning a phase
// range into cycles needs the signal's wavelength, which is the reader's business (GLONASS
// needs its frequency channel, carried by MSM5 and MSM7 or by the satellite's ephemeris).
#include <cstdint>
#include <optional>
#include <vector>

#include "rtcm/Messages.h"

namespace rtcm {

struct MsmCell {
    int satellite = 0;                     // 1..64, the system's own numbering
    int signalId = 0;                      // 1..32
    std::optional<double> pseudorange;     // metres
    std::optional<double> phaseRange;      // metres
    std::optional<double> phaseRangeRate;  // metres per second (MSM5, MSM7)
    std::optional<double> cnr;             // dB-Hz
    // Lock time indicator as sent (4 bits, or 10 bits in MSM6 and MSM7): it only grows while
    // the phase is tracked without a slip.
    int lockTime = 0;
    bool halfCycleAmbiguity = false;
    std::optional<int> glonassChannel;  // -7..+6, from the satellite's extended information
};

struct MsmMeasurements {
    ObservationHeader header;
    std::vector<MsmCell> cells;  // by satellite, then by signal, as the message orders them
};

// Nothing for a payload that is not an MSM or is shorter than its fields.
std::optional<MsmMeasurements> DecodeMsm(Payload payload);

}  // namespace rtcm
