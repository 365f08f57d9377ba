#include "app/AlertWatch.h"

#include <algorithm>

#include "alerts/CommandWords.h"
#include "app/StelvaneDlg.h"
#include "platform/Text.h"

namespace app {

namespace {

// The input counts as silent once no byte has come for this long (or for After, when that
// is shorter); its outage is counted from its last byte all the same, and its health only
// up to its last byte.
constexpr std::chrono::seconds kInputQuiet{15};

}  // namespace

AlertWatch::~AlertWatch() {
    StopLooking();
    m_sender.reset();  // joins its thread
}

void AlertWatch::StopLooking() {
    if (m_timer == 0) return;
    m_dlg.Loop().RemoveTimer(m_timer);
    m_timer = 0;
}

void AlertWatch::Tell(const std::string& line) {
    if (m_onReport) m_onReport(line);
}

void AlertWatch::Arm() {
    const settings::ExtraSettings& extra = m_dlg.m_extraSettings;
    const Configured now{extra.alerts, platform::Trim(extra.strCaFile),
                         platform::Trim(m_dlg.m_strOutputServerMountpoint)};
    if (m_configured != now) {
        StopLooking();
        m_sender.reset();
        m_tracker.reset();
        m_configured = now;
        Configure();
    }
    if (!m_tracker || m_timer != 0) return;
    m_lastReceived = m_dlg.m_nRecvBytes;
    m_lastDataAt.reset();
    m_armedAt = alerts::Clock::now();
    m_timer = m_dlg.Loop().AddTimer(kLookPeriod, [this] { Look(); });
}

void AlertWatch::Configure() {
    const settings::AlertSettings& settings = m_configured->alerts;
    alerts::AlertTargets targets;
    if (!settings.strCommand.empty()) {
        const auto words = alerts::SplitCommandWords(settings.strCommand);
        if (!words || words->empty()) {
            Tell("the alert command cannot be split into words (an open quote?): " +
                 settings.strCommand);
        } else {
            targets.command = *words;
        }
    }
    targets.webhook = settings.strWebhook;
    targets.caFile = m_configured->caFile;
    targets.station = m_configured->station;
    if (targets.command.empty() && targets.webhook.empty()) return;

    // The sender's lines come on its thread: they are told on the window thread, while
    // this watch is there.
    std::weak_ptr<AlertWatch*> alive = m_alive;
    platform::EventLoop& loop = m_dlg.Loop();
    auto report = [alive, &loop](const std::string& line) {
        loop.Post([alive, line] {
            if (const auto watch = alive.lock()) (*watch)->Tell(line);
        });
    };
    m_sender = std::make_unique<alerts::AlertSender>(std::move(targets), std::move(report));
    m_tracker =
        std::make_unique<alerts::AlertTracker>(std::chrono::seconds(settings.nAfterSeconds));
}

void AlertWatch::Pause() {
    StopLooking();
    if (m_tracker) m_tracker->Reset();
}

void AlertWatch::Look() {
    if (!m_tracker || !m_sender) return;
    const alerts::Clock::time_point now = alerts::Clock::now();
    // Start sets the count to zero: any change means bytes came.
    if (m_dlg.m_nRecvBytes != m_lastReceived) {
        if (m_dlg.m_nRecvBytes != 0) m_lastDataAt = now;
        m_lastReceived = m_dlg.m_nRecvBytes;
    }
    const auto after = std::chrono::seconds(m_configured->alerts.nAfterSeconds);
    const auto quiet = std::min<std::chrono::seconds>(kInputQuiet, after);
    const alerts::Clock::time_point lastData = m_lastDataAt.value_or(m_armedAt);

    std::vector<alerts::Observation> subjects;
    subjects.push_back(
        {"input", now - lastData < quiet, m_dlg.m_strLastEventLine, lastData, lastData});
    const CStaticReferenceStation_Client* uplink = m_dlg.m_pUplink.get();
    subjects.push_back({"main", m_dlg.m_bUplinkEnabled && uplink && uplink->LoginAccepted(),
                        m_dlg.m_strUplinkStatus, std::nullopt, std::nullopt});
    for (std::size_t slot = 0; slot < ExtraOutputs::kSlots; ++slot) {
        const uplink::ExtraUplink* output = m_dlg.m_extraOutputs.At(slot);
        if (!output) continue;
        subjects.push_back({output->Name(), output->IsLoggedIn(), output->GetStatus().lastText,
                            std::nullopt, std::nullopt});
    }
    for (alerts::AlertEvent& event : m_tracker->Look(subjects, now)) {
        m_sender->Send(std::move(event));
    }
}

}  // namespace app
