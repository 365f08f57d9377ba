#pragma once
// The data source of the benchmark: a TCP server the relay connects to (input mode 2), or a
// TCP client that connects to the relay's server (input mode 1), or, for the floor, straight
// to the sink with a login of its own. It sends stamped frames in bursts on a fixed schedule,
// or as fast as the peer takes them. Blocking sends on the calling thread, each bounded: a
// peer that stops reading for kStallTimeout fails the run instead of hanging it.
#include <chrono>
#include <cstdint>
#include <string>

#include "bench/relay/StampedFrame.h"
#include "platform/UniqueFd.h"

namespace bench {

struct BurstSchedule {
    double hz = 1.0;  // bursts per second; 0: back to back, as fast as taken
    std::size_t burstBytes = 3000;
    std::size_t frameBytes = 500;
    std::chrono::milliseconds duration{20000};
};

struct SendReport {
    bool ok = false;
    std::string error;
    std::uint32_t frames = 0;  // measured frames sent, numbered 0..frames-1
    std::uint64_t bytes = 0;
    std::int64_t startNs = 0;  // the first burst's send time
    std::int64_t endNs = 0;    // after the last send returned
};

class StreamSource {
  public:
    static constexpr std::chrono::seconds kStallTimeout{10};

    // Listens on an ephemeral loopback port; throws std::runtime_error when it cannot.
    static StreamSource Listening();
    StreamSource() = default;

    int ListenPort() const { return m_port; }

    // Waits for the relay to connect; false after timeout.
    bool AcceptPeer(std::chrono::milliseconds timeout);
    // Connects to 127.0.0.1:port, retrying until the relay listens; false after timeout.
    bool ConnectTo(int port, std::chrono::milliseconds timeout);
    // Logs in as a relay would ("SOURCE pass /mount") and reads the answer line.
    bool LogInAsSource(const std::string& mount, std::chrono::milliseconds timeout);

    // One warm-up frame: opens the path without counting.
    bool SendWarmUpFrame();
    // The measured phase, numbered from 0.
    SendReport Run(const BurstSchedule& schedule);

  private:
    bool SendAll(const std::string& bytes);

    platform::UniqueFd m_listen;
    platform::UniqueFd m_peer;
    int m_port = 0;
    std::uint32_t m_warmUpSequence = 0;
    std::string m_burst;
};

}  // namespace bench
