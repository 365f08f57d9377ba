#pragma once
// MessageRate: how often one message number arrives. Frames of one epoch (observations
// sent in several messages) or of one burst (ephemerides for many satellites at once)
// make one arrival, so the interval is the time between epochs or bursts, as a rover sees
// it. The interval is the median of the last few, so one gap or one early frame does not
// move it. Fixed size; the caller passes the time.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace rtcm {

using TimePoint = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

class MessageRate {
  public:
    // A late mark after this many intervals without the message.
    static constexpr int kLateIntervals = 3;
    // Frames less than this apart, without an epoch of their own, are one burst.
    static constexpr Milliseconds kBurstWindow{50};

    // One frame of `bytes` bytes; `epoch` is its observation epoch, when it has one.
    void Add(TimePoint now, std::size_t bytes, std::optional<std::uint32_t> epoch);

    std::uint64_t Count() const { return m_count; }
    std::uint64_t Bytes() const { return m_bytes; }
    TimePoint Last() const { return m_last; }
    // The median of the recent intervals; none before the second arrival.
    std::optional<Milliseconds> Interval() const;
    Milliseconds Age(TimePoint now) const;
    bool IsLate(TimePoint now) const;

  private:
    static constexpr std::size_t kRecent = 15;

    std::uint64_t m_count = 0;
    std::uint64_t m_bytes = 0;
    TimePoint m_last{};
    TimePoint m_arrival{};  // start of the latest arrival (epoch or burst)
    std::optional<std::uint32_t> m_epoch;
    std::array<Milliseconds, kRecent> m_intervals{};
    std::size_t m_intervalCount = 0;  // filled slots
    std::size_t m_next = 0;           // slot the next interval goes to
};

}  // namespace rtcm
