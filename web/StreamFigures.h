#pragma once
// The stream monitor's figures that /metrics gives (see StreamFigures in StatusSnapshot.h).
// Made on the thread that owns the monitor.
#include "rtcm/StreamMonitor.h"
#include "web/StatusSnapshot.h"

namespace web {

StreamFigures StreamFiguresOf(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now);

}  // namespace web
