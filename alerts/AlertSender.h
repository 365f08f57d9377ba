#pragma once
// Sends the station's alerts on a thread of its own, so an alert never delays the relay: the
// command is run and the webhook called for each event in turn, from a bounded queue (an
// event that finds it full is dropped and reported). Made and destroyed on one thread;
// Send from any thread. Destroying it ends the event being sent at once (its command is
// killed, its webhook call cut off) and drops those still queued.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alerts/AlertTracker.h"
#include "alerts/CommandRunner.h"
#include "alerts/Webhook.h"

namespace alerts {

struct AlertTargets {
    std::vector<std::string> command;  // program and arguments; empty: none
    std::string webhook;               // empty: none
    std::string caFile;
    std::string station;  // the main output's mount point
    std::chrono::milliseconds commandLimit{30000};
    WebhookOptions webhookOptions;  // its caFile and waitPause are set from the above
};

// The event as the webhook gets it:
//   {"event":"down"|"up","what":s,"text":s,"station":s}
std::string AlertJson(const AlertEvent& event, const std::string& station);
// The variables the command gets: STELVANE_EVENT, STELVANE_WHAT, STELVANE_TEXT,
// STELVANE_STATION.
Environment AlertEnvironment(const AlertEvent& event, const std::string& station);

class AlertSender {
  public:
    static constexpr std::size_t kQueueLength = 32;
    // One line for the service's log per event sent (what the command and the webhook did)
    // or dropped; called on the alert thread.
    using Report = std::function<void(const std::string& line)>;

    AlertSender(AlertTargets targets, Report report);
    ~AlertSender();
    AlertSender(const AlertSender&) = delete;
    AlertSender& operator=(const AlertSender&) = delete;

    void Send(AlertEvent event);

  private:
    void Run();
    void Deliver(const AlertEvent& event);

    AlertTargets m_targets;
    Report m_report;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<AlertEvent> m_queue;
    bool m_stopping = false;
    std::atomic<bool> m_cancel{false};  // m_stopping, for the command and the webhook
    std::thread m_thread;               // last: started once everything above is there
};

}  // namespace alerts
