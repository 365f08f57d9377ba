/*
 * Copies the stream monitor's figures for /metrics into a StreamFigures: CRC failures, each
 * message number with its count and age, and the station's id, receiver and antenna.
 */
#include "web/StreamFigures.h"

namespace web {

StreamFigures StreamFiguresOf(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now) {
    StreamFigures figures;
    figures.decoded = true;
    figures.crcErrors = monitor.Counters().crcFailures;
    for (const auto& [number, rate] : monitor.Messages()) {
        // Age comes in milliseconds and is turned into seconds here, so 2500 becomes 2.5.
        figures.messages.push_back(
            {number, rate.Count(), static_cast<double>(rate.Age(now).count()) / 1000.0});
    }
    const rtcm::StationInfo& station = monitor.Station();
    figures.stationId = station.stationId;
    figures.receiver = station.receiverType;
    figures.antenna = station.antenna;
    return figures;
}

}  // namespace web
