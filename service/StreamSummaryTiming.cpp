/*
 * Decides when a stream line is due from the shape, the byte total and the caller's time. It keeps
 * the last printed shape, its time and byte total, and the moment a change of messages or position
 * was first seen. Due only reads and updates the change marker, and Printed resets everything to
 * the line just shown.
 */
#include "service/StreamSummaryTiming.h"

#include <algorithm>

namespace service {

StreamSummaryTiming::StreamSummaryTiming(rtcm::Milliseconds period, rtcm::TimePoint start)
    : m_period(period), m_lastLine(start) {}

bool StreamSummaryTiming::SameMessagesAndPlace(const Shape& a, const Shape& b) {
    return a.numbers == b.numbers && a.x == b.x && a.y == b.y && a.z == b.z &&
           a.stationId == b.stationId;
}

bool StreamSummaryTiming::RateChanged(const Shape& shape) const {
    for (std::size_t i = 0; i < shape.intervals.size() && i < m_printed.intervals.size(); ++i) {
        const auto& now = shape.intervals[i];
        const auto& shown = m_printed.intervals[i];
        if (!now) continue;
        if (!shown) return true;  // the line showed — for it
        // A change of more than half the printed interval counts. For example, with 1000 ms
        // printed, 1600 ms gives 600 × 2 > 1000 and counts, 1400 ms does not, and 400 ms counts.
        if ((*now - *shown) * 2 > *shown || (*shown - *now) * 2 > *shown) return true;
    }
    return false;
}

bool StreamSummaryTiming::Due(const Shape& shape, std::uint64_t bytes, rtcm::TimePoint now) {
    if (!shape.numbers.empty() && !SameMessagesAndPlace(shape, m_printed)) {
        // The wait starts at the first differing shape; later different shapes do not restart it.
        if (!m_changeSeen) m_changeSeen = now;
        const bool allKnown =
            std::all_of(shape.intervals.begin(), shape.intervals.end(),
                        [](const auto& interval) { return interval.has_value(); });
        // The wait is capped at the period, so with a 10 s period a change prints after at most 10
        // s.
        return allKnown || now - *m_changeSeen >= MaxWait();
    }
    // Back to what was printed before the change could be: nothing to wait for.
    m_changeSeen.reset();
    if (!m_printed.numbers.empty() && RateChanged(shape)) return true;
    // The periodic line only while data comes: a silent input says so through its events.
    return now - m_lastLine >= m_period && bytes != m_bytesAtLastLine;
}

void StreamSummaryTiming::Printed(Shape shape, std::uint64_t bytes, rtcm::TimePoint now) {
    m_printed = std::move(shape);
    m_lastLine = now;
    m_bytesAtLastLine = bytes;
    m_changeSeen.reset();
}

std::optional<rtcm::TimePoint> StreamSummaryTiming::NextDue(std::uint64_t bytes) const {
    std::optional<rtcm::TimePoint> next;
    // The period deadline is offered only when bytes have come since the last line, matching Due's
    // periodic test.
    if (bytes != m_bytesAtLastLine) next = m_lastLine + m_period;
    if (m_changeSeen) {
        const rtcm::TimePoint waited = *m_changeSeen + MaxWait();
        next = next ? std::min(*next, waited) : waited;
    }
    return next;
}

}  // namespace service
