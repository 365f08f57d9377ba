#pragma once
// ByteRateHistory: bytes received in each second of the last ten minutes, for the plot.
// Fixed size; the caller passes the time.
#include <array>
#include <cstdint>

#include "rtcm/MessageRate.h"

namespace rtcm {

class ByteRateHistory {
  public:
    static constexpr std::size_t kSeconds = 600;

    void Add(TimePoint now, std::size_t bytes);
    // Oldest second first; the last entry is the second `now` falls in.
    std::array<std::uint64_t, kSeconds> Series(TimePoint now) const;
    void Clear();

  private:
    static std::int64_t SecondOf(TimePoint t);
    void AdvanceTo(std::int64_t second);

    std::array<std::uint64_t, kSeconds> m_slots{};
    std::int64_t m_second = 0;  // the second m_slots[m_second % kSeconds] counts
    bool m_started = false;
};

}  // namespace rtcm
