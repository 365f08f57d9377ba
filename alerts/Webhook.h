#pragma once
// POSTs an alert's JSON to the webhook of <Alerts> (http or https, nothing else, no
// redirects) through libcurl, which is loaded only when a webhook is first called, so a
// station without one never maps it (nor the TLS library it brings). TLS is checked as for
// the outputs: the chain against the system's CAs and the CA file when one is set, and the
// host name; no check can be turned off. Blocks the calling thread: the alert thread only.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace alerts {

struct WebhookOptions {
    std::string caFile;                      // may be empty
    std::chrono::milliseconds limit{10000};  // for each try, connecting included
    int tries = 3;
    std::chrono::milliseconds pause{2000};  // between tries
    // Waits the pause between tries; false ends the tries (the station is closing).
    std::function<bool(std::chrono::milliseconds)> waitPause;
    // When set, the try going on ends soon and no other starts.
    const std::atomic<bool>* cancel = nullptr;
};

// Empty when a try was answered with a 2xx status; else why the last try failed.
std::string PostWebhook(const std::string& url, const std::string& json,
                        const WebhookOptions& options);

}  // namespace alerts
