#pragma once
// How long a TCP link may stay silent before it counts as dead. A mobile modem or a home
// router that changes its address loses every packet of a live connection without a FIN or
// an RST; left to the system, such a connection is given up only after about 15 minutes of
// retransmissions, and all that time the station looks connected.
//
// Every connection the program makes or accepts gets the keep-alive; the caster connections
// also get the user timeout. Any thread; a failure to set an option only leaves the system's
// defaults, so it is reported to nobody.
#include <chrono>

namespace platform {

struct LinkLimits {
    // An idle link is probed after this long: short enough that probes start well within
    // the 45 s an idle dead link may take to be noticed, long enough that a link carrying
    // 1 Hz corrections never sends a probe at all.
    std::chrono::seconds keepAliveIdle{15};
    // Between unanswered probes. Four of them (below) give a lost probe or two on a lossy
    // mobile link a chance before the link is declared dead.
    std::chrono::seconds keepAliveInterval{5};
    // Unanswered probes before the connection fails: 15 s + 4 × 5 s = 35 s for an idle
    // dead link, 10 s within the 45 s limit.
    int keepAliveCount = 4;
    // Sent bytes unacknowledged for this long fail the connection (TCP_USER_TIMEOUT). A
    // flowing link must be noticed within 30 s; 20 s leaves room for the retransmission
    // timer's last step and for the second of data that may pass before the first byte
    // goes unanswered, while a live caster behind a slow mobile link acknowledges within
    // seconds. It also bounds the keep-alive of the caster connections.
    std::chrono::seconds userTimeout{20};
};

// Turns on the keep-alive with the limits' timing.
void ApplyKeepAlive(int fd, const LinkLimits& limits);
// The keep-alive and the user timeout.
void ApplyLinkLimits(int fd, const LinkLimits& limits);

}  // namespace platform
