#pragma once
// The station's own alerts for the main dialog (<Alerts> of StelvaneExtra.cfg): once a
// second it looks at the input (silent since its last byte) and at every output (logged in
// or not), and what AlertTracker decides goes to an AlertSender's thread, so the relay never
// waits for a command or a webhook. Without a command and a webhook it does nothing at all.
//
// Armed at every Start; an outage that goes on across the service's restarts stays one.
// The user's Stop forgets every outage without an event. Window thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "alerts/AlertSender.h"
#include "alerts/AlertTracker.h"
#include "platform/EventLoop.h"
#include "settings/ExtraSettings.h"

namespace app {

class CStelvaneDlg;

class AlertWatch {
  public:
    // One line per event sent or dropped, and when the command cannot be split; on the
    // window thread. Unset: nobody is told (the window).
    using Report = std::function<void(const std::string& line)>;

    explicit AlertWatch(CStelvaneDlg& dlg) : m_dlg(dlg) {}
    ~AlertWatch();
    AlertWatch(const AlertWatch&) = delete;
    AlertWatch& operator=(const AlertWatch&) = delete;

    // At Start, with the settings of the run: new <Alerts>, CA file or station name start
    // afresh, the same ones keep the outages being tracked.
    void Arm();
    // The user's Stop: no looks, and every outage forgotten without an event, until Arm.
    void Pause();

    Report m_onReport;
    static constexpr std::chrono::milliseconds kLookPeriod{1000};

  private:
    struct Configured {
        settings::AlertSettings alerts;
        std::string caFile;
        std::string station;
        bool operator==(const Configured&) const = default;
    };

    // The sender and the tracker for m_configured; none without a command or a webhook.
    void Configure();
    void Look();
    void StopLooking();
    void Tell(const std::string& line);

    CStelvaneDlg& m_dlg;
    std::optional<Configured> m_configured;
    std::unique_ptr<alerts::AlertTracker> m_tracker;
    std::unique_ptr<alerts::AlertSender> m_sender;
    platform::EventLoop::TimerId m_timer = 0;
    // The input's bytes at the last look, and when they last grew.
    int m_lastReceived = 0;
    std::optional<alerts::Clock::time_point> m_lastDataAt;
    alerts::Clock::time_point m_armedAt{};
    // Reports come from the sender's thread through the loop; they are dropped once this
    // watch is gone.
    std::shared_ptr<AlertWatch*> m_alive = std::make_shared<AlertWatch*>(this);
};

}  // namespace app
