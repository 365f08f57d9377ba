#include "tools/DemoStream.h"

#include <cstdint>
#include <vector>

#include "tools/Rtcm3Messages.h"

namespace tools {

namespace {

constexpr int kStationId = 2001;
// A monument in northern China with a choke-ring antenna: the coordinates of a real
// survey point, so the view shows a believable place.
constexpr StationValues kStation{kStationId, -2148744.5853, 4426641.1598, 4044655.7970, 0.0465};

using Ms = std::chrono::milliseconds;
constexpr std::int64_t kWeekMs = 7LL * 86400 * 1000;
constexpr std::int64_t kDayMs = 86400LL * 1000;
// GPS time began 1980-01-06, 315964800 s after the Unix epoch, and is 18 leap seconds
// ahead of UTC now.
constexpr std::int64_t kGpsEpochUnixMs = 315964800LL * 1000;
constexpr std::int64_t kLeapMs = 18 * 1000;

struct Constellation {
    int messageNumber;
    std::vector<int> satellites;
    std::vector<int> signalIds;
};

const std::vector<Constellation>& Constellations() {
    static const std::vector<Constellation> all = {
        {1077, {2, 5, 6, 11, 12, 13, 19, 20, 25, 29}, {2, 16}},              // L1 C/A, L2 P(Y)
        {1087, {1, 2, 8, 9, 10, 16, 17, 23}, {2, 9}},                        // G1 C/A, G2 C/A
        {1097, {1, 4, 9, 11, 12, 19, 24, 33}, {2, 22}},                      // E1 C, E5a Q
        {1127, {6, 9, 13, 16, 19, 20, 22, 27, 29, 32, 36, 37}, {2, 8, 14}},  // B1I, B3I, B2I
    };
    return all;
}

std::uint32_t EpochField(int messageNumber, std::int64_t gpsMs) {
    if (messageNumber == 1087) {
        // Moscow time: UTC + 3 h; the day of the week in the three bits above.
        const std::int64_t moscow = gpsMs - kLeapMs + 3 * 3600 * 1000;
        // GPS time began on a Sunday, day 0 of the week as GLONASS counts it.
        const auto day = static_cast<std::uint32_t>(moscow / kDayMs % 7);
        return (day << 27) | static_cast<std::uint32_t>(moscow % kDayMs);
    }
    const std::int64_t ms = messageNumber == 1127 ? gpsMs - 14000 : gpsMs;  // BeiDou time
    return static_cast<std::uint32_t>(((ms % kWeekMs) + kWeekMs) % kWeekMs);
}

}  // namespace

std::string MakeDemoStationSecond(std::chrono::system_clock::time_point now, long second) {
    const std::int64_t unixMs =
        std::chrono::duration_cast<Ms>(now.time_since_epoch()).count() / 1000 * 1000;
    const std::int64_t gpsMs = unixMs - kGpsEpochUnixMs + kLeapMs;
    std::string frames;
    const auto& systems = Constellations();
    for (std::size_t i = 0; i < systems.size(); ++i) {
        MsmValues v;
        v.messageNumber = systems[i].messageNumber;
        v.stationId = kStationId;
        v.epochMs = EpochField(v.messageNumber, gpsMs);
        v.moreFollow = i + 1 < systems.size();
        v.satellites = systems[i].satellites;
        v.signalIds = systems[i].signalIds;
        v.seed = static_cast<std::uint32_t>(second * 7 + static_cast<long>(i) + 1);
        frames += MakeMsmFrame(v);
    }
    switch (second % 10) {
        case 0:
            frames += MakeStationFrame(1006, kStation);
            break;
        case 3:
            frames += MakeDescriptorFrame(
                {kStationId, "TRM59900.00     SCIS", "53173", "TRIMBLE NETR9", "4.85", "5310K", 0});
            break;
        case 6:
            frames += MakeGlonassBiasFrame(kStationId);
            break;
        default:
            break;
    }
    return frames;
}

}  // namespace tools
