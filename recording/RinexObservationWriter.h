#pragma once
// RinexObservationWriter: RINEX 3.04 observation text from an RTCM 3 stream's frames. The
// MSM of one epoch (all systems) become one epoch record, handed to the body sink as soon
// as the epoch is complete, so a day's file never sits in memory. The header, which names
// the first and last epoch, the interval and every observation type seen, is built at the
// end and goes before the body. Observation types are listed in the order they first
// appear, so a record written early simply ends before the types that came later.
// Also read: 1005/1006 (position, antenna height), 1033 (antenna, receiver) and 1020
// (GLONASS frequency channels). Memory is bounded by the satellites and signals of one
// epoch. Pure: standard library only, no I/O; one thread.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtcm/Geodetic.h"
#include "rtcm/MsmMeasurements.h"

namespace recording {

struct RinexHeaderSettings {
    std::string markerName;    // the station's name
    std::string markerNumber;  // may be empty
    std::string observer;
    std::string agency;
    std::string program = "Stelvane";
};

class RinexObservationWriter {
  public:
    using BodySink = std::function<void(std::string_view text)>;

    RinexObservationWriter(RinexHeaderSettings settings, BodySink body);

    // One frame's payload; `nearGpsMs` is the GPS time known to within days (the clock),
    // which places the message's time of week in its week.
    void TakeFrame(rtcm::Payload payload, std::int64_t nearGpsMs);
    // Writes the epoch still gathering (the stream ended, the file is cut).
    void Flush();
    // Called with each epoch's GPS time (ms) before its record is made: the place to end a
    // file (take the header, StartFile) so that the epoch opens the next one.
    std::function<void(std::int64_t gpsMs)> m_onEpoch;
    // Begins a new file: forgets the types, epochs and times of the last one; the station,
    // the GLONASS channels and the lock times stay.
    void StartFile();
    // The header for what was written so far; `createdUtc` is "YYYYMMDD HHMMSS UTC".
    std::string Header(const std::string& createdUtc) const;

    std::uint64_t Epochs() const { return m_epochs; }
    std::optional<std::int64_t> FirstEpoch() const { return m_first; }
    std::optional<std::int64_t> LastEpoch() const { return m_last; }
    // The smallest step between epochs, in milliseconds; none before two epochs.
    std::optional<std::int64_t> Interval() const { return m_interval; }

  private:
    struct Value {
        double value = 0;
        int lli = 0;
    };
    struct SatelliteKey {
        int system;  // index into the RINEX system order
        int number;
        auto operator<=>(const SatelliteKey&) const = default;
    };
    // Observation types ("C1C") and their values, for one satellite of the pending epoch, in
    // the order the message gave them.
    using Observations = std::vector<std::pair<std::string, Value>>;

    void TakeMsm(const rtcm::MsmMeasurements& msm, std::int64_t nearGpsMs);
    void Put(int system, int satellite, const std::string& type, double value, int lli);
    int TypeIndex(int system, const std::string& type);
    void WriteEpoch();

    RinexHeaderSettings m_settings;
    BodySink m_body;
    // The header's station, from the stream.
    std::optional<rtcm::Ecef> m_position;
    double m_antennaHeight = 0;
    std::string m_antennaType, m_antennaSerial, m_receiverType, m_receiverFirmware,
        m_receiverSerial;
    std::array<std::optional<int>, 64> m_glonassChannels{};

    // Observation types per system, in the header's order.
    std::array<std::vector<std::string>, 7> m_types;
    // Lock time last seen per satellite and signal, for the loss-of-lock flag.
    std::map<std::tuple<int, int, int>, int> m_lockTimes;

    std::optional<std::int64_t> m_pendingTime;
    std::map<SatelliteKey, Observations> m_pending;
    std::uint64_t m_epochs = 0;
    std::optional<std::int64_t> m_first, m_last, m_interval;  // of this file
    std::optional<std::int64_t> m_lastWritten;                // of any file
    std::string m_text;                                       // reused for each epoch record
};

}  // namespace recording
