#pragma once
// RinexNavigationWriter: RINEX 3.04 navigation text (mixed systems) from the ephemerides
// an RTCM 3 stream carries: 1019 GPS, 1020 GLONASS, 1042 BeiDou, 1044 QZSS, 1045/1046
// Galileo F/NAV and I/NAV. A record is written when a satellite's ephemeris changes (the
// stream repeats each one every minute or so); the transmission time (GLONASS: the frame
// time) alone is no change. The last ephemeris of every satellite is kept, so each new file starts
// with the ones in force. Memory is bounded by the satellites the messages can name. Pure: standard
// library only, no I/O; one thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "rtcm/Messages.h"

namespace recording {

class RinexNavigationWriter {
  public:
    using BodySink = std::function<void(std::string_view text)>;

    RinexNavigationWriter(std::string program, BodySink body);

    // One frame's payload; other messages than ephemerides are ignored. `nearGpsMs` is the
    // GPS time known to within days (the clock), which places the weeks and days the
    // messages count in, and stands for the transmission time.
    void TakeFrame(rtcm::Payload payload, std::int64_t nearGpsMs);
    // Begins a new file: writes the last ephemeris of every satellite into it.
    void StartFile();
    // The header; `createdUtc` is "YYYYMMDD HHMMSS UTC".
    std::string Header(const std::string& createdUtc) const;
    // Records written into this file.
    std::uint64_t Records() const { return m_records; }

  private:
    struct Latest {
        std::string identity;  // the record without its transmission or frame time
        std::string record;
    };
    void Put(std::tuple<int, int, int> key, std::string identity, std::string record);

    std::string m_program;
    BodySink m_body;
    // By system, message and satellite: Galileo's F/NAV and I/NAV are records of their own.
    std::map<std::tuple<int, int, int>, Latest> m_latest;
    std::uint64_t m_records = 0;
};

}  // namespace recording
