#pragma once
// Periodic timers that need not wake their loop on time: each runs at the loop's first
// wake-up at or after its due time, so a loop that wakes for its messages runs them in those
// wake-ups. Backstop() tells when the loop must wake at the latest: the earliest due time
// plus that timer's slack. A timer is never run before it is due.
//
// The time is passed in, so the rules are tested without a clock. Home thread: its loop's.
// A callback may add and remove timers, itself included.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform {

class DueTimers {
  public:
    using Clock = std::chrono::steady_clock;
    using Id = std::uint64_t;

    // First due one period after 'now'; slack is how late a backstop may run it.
    void Add(Id id, Clock::time_point now, std::chrono::milliseconds period,
             std::chrono::milliseconds slack, std::function<void()> callback);
    // False when there is no such timer.
    bool Remove(Id id);
    bool Empty() const { return m_timers.empty(); }

    // Runs every timer due at 'now'. Each then falls due one period after its last due time;
    // periods the loop slept through are skipped, not caught up.
    void RunDue(Clock::time_point now);
    // The latest moment the loop may next wake, or none without timers.
    std::optional<Clock::time_point> Backstop() const;

  private:
    struct Timer {
        Clock::time_point due;
        std::chrono::milliseconds period;
        std::chrono::milliseconds slack;
        std::shared_ptr<std::function<void()>> callback;
    };
    std::map<Id, Timer> m_timers;
};

}  // namespace platform
