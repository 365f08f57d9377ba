#include "rtcm/ByteRateHistory.h"

namespace rtcm {

namespace {

constexpr std::int64_t kSpan = static_cast<std::int64_t>(ByteRateHistory::kSeconds);

std::size_t Slot(std::int64_t second) {
    return static_cast<std::size_t>(((second % kSpan) + kSpan) % kSpan);
}

}  // namespace

std::int64_t ByteRateHistory::SecondOf(TimePoint t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

void ByteRateHistory::AdvanceTo(std::int64_t second) {
    if (!m_started) {
        m_started = true;
        m_second = second;
        return;
    }
    if (second <= m_second) return;  // a clock that stepped back adds to the current second
    if (second - m_second >= kSpan) {
        m_slots.fill(0);
    } else {
        for (std::int64_t s = m_second + 1; s <= second; ++s) m_slots[Slot(s)] = 0;
    }
    m_second = second;
}

void ByteRateHistory::Add(TimePoint now, std::size_t bytes) {
    AdvanceTo(SecondOf(now));
    m_slots[Slot(m_second)] += bytes;
}

std::array<std::uint64_t, ByteRateHistory::kSeconds> ByteRateHistory::Series(TimePoint now) const {
    std::array<std::uint64_t, kSeconds> series{};
    if (!m_started) return series;
    const std::int64_t last = SecondOf(now);
    for (std::int64_t i = 0; i < kSpan; ++i) {
        const std::int64_t second = last - (kSpan - 1) + i;
        // Only the seconds this history still holds: not older than its window, not newer
        // than its last Add.
        if (second <= m_second && second > m_second - kSpan) {
            series[static_cast<std::size_t>(i)] = m_slots[Slot(second)];
        }
    }
    return series;
}

void ByteRateHistory::Clear() {
    m_slots.fill(0);
    m_started = false;
}

}  // namespace rtcm
