#include "web/Health.h"

namespace web {

namespace {

bool MainOutputLoggedIn(const StatusSnapshot& status) {
    return !status.outputs.empty() && status.outputs.front().main &&
           status.outputs.front().loggedIn;
}

}  // namespace

Response HealthAnswer(const StatusSnapshot& status) {
    const std::optional<double>& age = status.input.lastDataAgeSeconds;
    const char* problem = nullptr;
    if (!status.running) {
        problem = "stopped";
    } else if (!age || *age > static_cast<double>(kInputSilentAfter.count())) {
        problem = "input silent";
    } else if (!MainOutputLoggedIn(status)) {
        problem = "main output not connected";
    }
    Response response = TextResponse(problem ? 503 : 200, problem ? problem : "ok");
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

}  // namespace web
