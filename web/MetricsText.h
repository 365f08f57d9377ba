#pragma once
// The station in the Prometheus text exposition format (version 0.0.4), the answer of
// /metrics: the input, every output (label output: "main" or mount@host:port), the RTCM
// frames per message, the station's descriptors and the process' own figures. A pure
// function of what it is given.
#include <string>

#include "web/ProcessFigures.h"
#include "web/StatusSnapshot.h"

namespace web {

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// A figure not known yet (the input's age before its first byte, the stream's figures when
// it is not decoded) has no sample; its family's HELP and TYPE are always there.
std::string MetricsText(const StatusSnapshot& status, const ProcessFigures& process);

}  // namespace web
