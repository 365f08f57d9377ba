#pragma once
// Time limits of the uplink's waits. The defaults are the product's; tests shorten them.
#include <chrono>

#include "platform/LinkLimits.h"

struct UplinkTimeouts {
    // A connect that has not completed by then fails like a refused one (the system's own
    // limit is about two minutes, far too long for a station that should be back on line).
    std::chrono::milliseconds connect{15000};
    // A send that makes no progress for this long (a caster that stopped reading) fails.
    std::chrono::milliseconds sendStall{30000};
    // Close (Stop, a new Start, the end of the program) lets the chunks already queued go
    // out for at most this long before the connection is dropped.
    std::chrono::milliseconds drain{3000};
    // When a link that died without a word is noticed: the keep-alive of every connection
    // and the caster connections' user timeout, with the reasons for each number.
    platform::LinkLimits link{};
};
