#pragma once
// A receiver log of UBX-RXM-RAWX messages (raw measurements, a public receiver format) for
// chosen satellites and signals, as input for an independent RTCM 3 encoder.
#include <cstdint>
#include <string>
#include <vector>

namespace rtcmtest {

struct RawxMeasurement {
    int gnssId;  // 0 GPS, 2 Galileo, 3 BeiDou, 5 QZSS, 6 GLONASS
    int svId;
    int sigId;  // the signal within the system
};

// One RXM-RAWX message per epoch, `epochs` epochs one second apart from `towSeconds`.
std::string MakeRawxLog(const std::vector<RawxMeasurement>& measurements, double towSeconds,
                        int week, int epochs);

}  // namespace rtcmtest
