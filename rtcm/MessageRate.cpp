#include "rtcm/MessageRate.h"

#include <algorithm>

namespace rtcm {

void MessageRate::Add(TimePoint now, std::size_t bytes, std::optional<std::uint32_t> epoch) {
    const bool first = m_count == 0;
    ++m_count;
    m_bytes += bytes;
    m_last = now;
    const bool sameArrival =
        !first && (epoch ? epoch == m_epoch : !m_epoch && now - m_arrival < kBurstWindow);
    m_epoch = epoch;
    if (sameArrival) return;
    if (!first) {
        m_intervals[m_next] = std::chrono::duration_cast<Milliseconds>(now - m_arrival);
        m_next = (m_next + 1) % kRecent;
        m_intervalCount = std::min(m_intervalCount + 1, kRecent);
    }
    m_arrival = now;
}

std::optional<Milliseconds> MessageRate::Interval() const {
    if (m_intervalCount == 0) return std::nullopt;
    std::array<Milliseconds, kRecent> sorted = m_intervals;
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(m_intervalCount);
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(m_intervalCount / 2);
    std::nth_element(sorted.begin(), middle, end);
    return *middle;
}

Milliseconds MessageRate::Age(TimePoint now) const {
    return std::max(Milliseconds{0}, std::chrono::duration_cast<Milliseconds>(now - m_last));
}

bool MessageRate::IsLate(TimePoint now) const {
    const auto interval = Interval();
    return interval && *interval > Milliseconds{0} && Age(now) > kLateIntervals * *interval;
}

}  // namespace rtcm
