#pragma once
// Decides when the station alerts: one "down" when a subject (the input, an output) has been
// in trouble for After seconds, one "up" once it has been well again for After seconds. An
// outage ends only after After seconds of health, so a flapping link gives one down and,
// when it settles, one up. Pure: the caller passes the time; one thread.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace alerts {

using Clock = std::chrono::steady_clock;

// One subject as it is now.
struct Observation {
    std::string what;  // "input" or the output's label
    bool good = false;
    std::string text;  // the last status text, sent with the event
    // When the trouble began, if the caller knows better than the first bad look (the
    // input's last byte).
    std::optional<Clock::time_point> badSince;
    // While good: the last moment it was known well, if that is before the look (the
    // input's last byte: it counts as good a while after it, but has been well only until
    // then).
    std::optional<Clock::time_point> goodUntil;
};

struct AlertEvent {
    bool down = false;  // else up
    std::string what;
    std::string text;

    friend bool operator==(const AlertEvent&, const AlertEvent&) = default;
};

class AlertTracker {
  public:
    explicit AlertTracker(std::chrono::seconds after) : m_after(after) {}

    // A look at every subject; a subject no longer listed (an output taken away) is
    // forgotten without an event.
    std::vector<AlertEvent> Look(const std::vector<Observation>& subjects, Clock::time_point now);
    // Forgets every outage (the user stopped the station): no event for any of them.
    void Reset() { m_subjects.clear(); }

  private:
    struct Subject {
        bool good = true;
        bool inOutage = false;
        bool downSent = false;
        Clock::time_point outageStart{};
        Clock::time_point goodSince{};
    };

    std::chrono::seconds m_after;
    std::map<std::string, Subject> m_subjects;
};

}  // namespace alerts
