/*
 * Builds the webhook's JSON body and the command's environment from an AlertEvent, and runs the
 * sender's worker. Send queues events under m_mutex, and Run on m_thread takes them one at a time.
 * Deliver runs the command and then posts the webhook for each event. The destructor sets
 * m_stopping under the lock and empties the queue, then raises m_cancel so that a command or
 * webhook try under way ends, and joins the thread.
 */
#include "alerts/AlertSender.h"

#include <cstdio>

namespace alerts {

namespace {

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

const char* EventName(const AlertEvent& event) {
    return event.down ? "down" : "up";
}

}  // namespace

// For example, a down event for "input" with text "no data" and station "/live" gives
// {"event":"down","what":"input","text":"no data","station":"/live"}.
std::string AlertJson(const AlertEvent& event, const std::string& station) {
    return std::string("{\"event\":\"") + EventName(event) +
           "\",\"what\":" + JsonString(event.what) + ",\"text\":" + JsonString(event.text) +
           ",\"station\":" + JsonString(station) + "}";
}

Environment AlertEnvironment(const AlertEvent& event, const std::string& station) {
    return {{"STELVANE_EVENT", EventName(event)},
            {"STELVANE_WHAT", event.what},
            {"STELVANE_TEXT", event.text},
            {"STELVANE_STATION", station}};
}

// m_thread is declared last, so Run starts only after every other member has been built.
AlertSender::AlertSender(AlertTargets targets, Report report)
    : m_targets(std::move(targets)), m_report(std::move(report)), m_thread([this] { Run(); }) {}

AlertSender::~AlertSender() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    // Set after m_stopping so that a command or webhook try already running in Deliver stops as
    // well; the join then waits only for that try to end.
    m_cancel = true;
    m_wake.notify_all();
    m_thread.join();
}

// At most kQueueLength events wait. The next one is dropped, and the drop is reported from the
// thread that called Send.
void AlertSender::Send(AlertEvent event) {
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.size() < kQueueLength) {
            m_queue.push_back(std::move(event));
            m_wake.notify_all();
            return;
        }
    }
    if (m_report) {
        m_report(std::string(EventName(event)) + " " + event.what +
                 " dropped: too many alerts waiting");
    }
}

void AlertSender::Run() {
    for (;;) {
        AlertEvent event;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) return;
            event = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Deliver(event);
    }
}

void AlertSender::Deliver(const AlertEvent& event) {
    std::string line = std::string(EventName(event)) + " " + event.what + ":";
    if (!m_targets.command.empty()) {
        const CommandResult result =
            RunCommand(m_targets.command, AlertEnvironment(event, m_targets.station),
                       m_targets.commandLimit, &m_cancel);
        line += " command " + result.Describe(m_targets.commandLimit);
    }
    if (!m_targets.webhook.empty()) {
        WebhookOptions options = m_targets.webhookOptions;
        options.caFile = m_targets.caFile;
        options.cancel = &m_cancel;
        // Returns true when the pause runs out with no stop, and false as soon as the destructor
        // sets m_stopping, which ends the tries.
        options.waitPause = [this](std::chrono::milliseconds pause) {
            std::unique_lock lock(m_mutex);
            return !m_wake.wait_for(lock, pause, [this] { return m_stopping; });
        };
        const std::string failure =
            PostWebhook(m_targets.webhook, AlertJson(event, m_targets.station), options);
        line += failure.empty() ? " webhook answered" : " webhook failed: " + failure;
    }
    if (m_report) m_report(line);
}

}  // namespace alerts
