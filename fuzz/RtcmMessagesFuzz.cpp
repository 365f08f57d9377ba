// Every decoder on any payload. The first byte picks a message number to write over the
// payload's first 12 bits, so each decoder is reached as often as any other; the decoders
// must refuse what they cannot read, never read past the payload, and give values inside
// the ranges their fields allow.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtcm/Geodetic.h"
#include "rtcm/MessageNames.h"
#include "rtcm/Messages.h"

namespace {

constexpr int kNumbers[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011,
                            1012, 1019, 1020, 1033, 1042, 1044, 1045, 1046, 1071, 1074, 1077,
                            1084, 1087, 1094, 1097, 1104, 1117, 1124, 1127, 1137, 1230, 4095};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // An exact-size copy, so AddressSanitizer sees any read past the payload.
    std::vector<std::uint8_t> payload(data + 1, data + size);
    if (payload.size() >= 2) {
        const int number = kNumbers[data[0] % std::size(kNumbers)];
        payload[0] = static_cast<std::uint8_t>(number >> 4);
        payload[1] = static_cast<std::uint8_t>((payload[1] & 0x0F) | ((number & 0x0F) << 4));
    }
    const rtcm::Payload view(payload.data(), payload.size());
    const int number = rtcm::MessageNumber(view);
    (void)rtcm::MessageLabel(number);

    if (const auto s = rtcm::DecodeStationPosition(view)) {
        Check(s->stationId >= 0 && s->stationId < 4096);
        for (double v : {s->ecef.x, s->ecef.y, s->ecef.z}) Check(std::fabs(v) < 13743895.35);
        const rtcm::Geodetic g = rtcm::ToGeodetic(s->ecef);
        Check(std::isfinite(g.height) && std::fabs(g.latitude) <= 90.0);
        Check(std::fabs(g.longitude) <= 180.0);
    }
    if (const auto d = rtcm::DecodeDescriptors(view)) {
        Check(d->antenna.size() + d->antennaSerial.size() + d->receiverType.size() +
                  d->firmware.size() + d->receiverSerial.size() <=
              payload.size());
    }
    if (const auto h = rtcm::DecodeObservationHeader(view)) {
        Check(h->satellites >= 0 && h->satellites <= 64);
        Check(h->signalCount >= 0 && h->signalCount <= 32);
        Check(h->cells >= 0 && h->cells <= 64 && h->cells <= h->satellites * h->signalCount);
        Check(!h->epoch.glonassDay || *h->epoch.glonassDay <= 7);
    }
    if (const auto e = rtcm::DecodeEphemeris(view)) Check(e->satellite >= 0 && e->satellite < 64);
    return 0;
}
