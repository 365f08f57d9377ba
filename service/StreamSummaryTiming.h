#pragma once
// When the service prints its stream line. A new set of messages (or a new position) is
// printed once every message has an interval, so that the line shows the rates, or after
// kMaxWait (never later than the period) when some message is still too rare to have one;
// again whenever a message's interval is first known or changes by more than half of the
// one printed; and every period while data comes. Pure: the caller passes the time.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "rtcm/MessageRate.h"

namespace service {

class StreamSummaryTiming {
  public:
    static constexpr rtcm::Milliseconds kMaxWait{30000};

    // What a line is printed for.
    struct Shape {
        std::vector<int> numbers;
        std::vector<std::optional<rtcm::Milliseconds>> intervals;  // of numbers, in order
        std::optional<std::int64_t> x, y, z;                       // 0.1 mm units
        int stationId = -1;
    };

    // The first period is counted from start.
    StreamSummaryTiming(rtcm::Milliseconds period, rtcm::TimePoint start);

    // Whether a line is due for the stream as it is now, bytes being all it has brought.
    bool Due(const Shape& shape, std::uint64_t bytes, rtcm::TimePoint now);
    void Printed(Shape shape, std::uint64_t bytes, rtcm::TimePoint now);
    // When a line may fall due without anything new from the stream; none: only new data
    // can make one due.
    std::optional<rtcm::TimePoint> NextDue(std::uint64_t bytes) const;

  private:
    static bool SameMessagesAndPlace(const Shape& a, const Shape& b);
    bool RateChanged(const Shape& shape) const;
    rtcm::Milliseconds MaxWait() const { return std::min(kMaxWait, m_period); }

    rtcm::Milliseconds m_period;
    Shape m_printed;
    rtcm::TimePoint m_lastLine;
    std::uint64_t m_bytesAtLastLine = 0;
    std::optional<rtcm::TimePoint> m_changeSeen;  // a change waits for its intervals since
};

}  // namespace service
