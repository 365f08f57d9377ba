#pragma once
// The answer to an orchestrator's probe: healthy while the station relays, that is while
// it runs, its input delivered bytes within kInputSilentAfter, and its main output is
// logged in. Reveals nothing else. Pure.
#include <chrono>

#include "web/HttpMessage.h"
#include "web/StatusSnapshot.h"

namespace web {

inline constexpr std::chrono::seconds kInputSilentAfter{60};

// 200 "ok", or 503 with the first reason of "stopped", "input silent" and "main output not
// connected". The words are fixed, in every language, for probes that compare them.
Response HealthAnswer(const StatusSnapshot& status);

}  // namespace web
