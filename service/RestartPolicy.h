#pragma once
// When the service presses Start again on its own. Nobody watches a service, so a run that
// is not relaying (ended, input only, uplink only) is restarted after a delay that starts at
// 10 s and doubles up to 5 min while restarts keep failing; a run that has relayed for a
// minute counts as healthy and brings the delay back to its start. Pure logic: the caller
// feeds it the time and the run's state and presses Start when it says so. It needs to be
// asked only when the state changes and when a pending restart is due.
#include <chrono>

namespace service {

class RestartPolicy {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    explicit RestartPolicy(Duration initialDelay = std::chrono::seconds(10),
                           Duration maxDelay = std::chrono::minutes(5),
                           Duration healthyRun = std::chrono::minutes(1));

    // Called at every check. True when Start should be pressed now.
    bool Check(Clock::time_point now, bool relaying);

    // The wait before the restart that is pending or would come next.
    Duration CurrentDelay() const { return m_delay; }
    bool RestartPending() const { return m_pending; }
    // When the pending restart is due.
    Clock::time_point Deadline() const { return m_deadline; }

  private:
    Duration m_initialDelay;
    Duration m_maxDelay;
    Duration m_healthyRun;
    Duration m_delay;
    bool m_pending = false;
    Clock::time_point m_deadline{};
    bool m_relaying = false;
    Clock::time_point m_relayingSince{};
};

}  // namespace service
