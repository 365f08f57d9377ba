#pragma once
// The caster end of the benchmark: listens on a loopback port, takes a SOURCE login in either
// form ("SOURCE pass /mount HTTP/1.1" with headers, or "SOURCE pass /mount" with
// Source-Agent), answers "ICY 200 OK" and records every frame that arrives: its latency from
// the stamped send time, sequence gaps, damage and byte counts.
//
// Owned by the scenario on the main thread; the receiving runs on a thread of its own, which
// the destructor stops and joins. Every public member may be called from the main thread
// while it runs. A later connection (a relay that reconnected) replaces the current one and
// is counted. A stalled sink answers the login and then reads nothing more (a caster that
// stopped reading).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay/FrameScanner.h"
#include "platform/UniqueFd.h"

namespace bench {

struct SinkRecord {
    std::vector<std::int64_t> latenciesNs;  // per measured frame, arrival minus send time
    std::vector<std::int64_t> sentNs;       // per measured frame, its stamped send time
    std::uint64_t measuredFrames = 0;
    std::uint64_t measuredBytes = 0;  // bytes of the measured frames
    std::uint64_t missingFrames = 0;  // measured sequence numbers skipped over
    std::uint64_t disorderedFrames = 0;
    std::uint64_t damagedBytes = 0;
    std::uint64_t invalidFrames = 0;
    std::int64_t firstArrivalNs = 0;  // of a measured frame
    std::int64_t lastArrivalNs = 0;
    std::uint32_t nextSequence = 0;  // the measured frame expected next
    std::uint64_t warmUpFrames = 0;
    int logins = 0;
    std::string firstLoginLine;
};

class SinkCaster {
  public:
    // Listens on an ephemeral loopback port; throws std::runtime_error when it cannot.
    explicit SinkCaster(bool stallAfterLogin = false);
    ~SinkCaster();
    SinkCaster(const SinkCaster&) = delete;
    SinkCaster& operator=(const SinkCaster&) = delete;

    int Port() const { return m_port; }

    // Each waits until its condition holds, at most `timeout`; false on timeout.
    bool WaitForLogin(std::chrono::milliseconds timeout);
    bool WaitForWarmUpFrame(std::chrono::milliseconds timeout);
    // Until the measured frames up to `frames` have come (or been found missing).
    bool WaitForMeasuredFrames(std::uint32_t frames, std::chrono::milliseconds timeout);

    SinkRecord Snapshot() const;

  private:
    void Run();
    bool Accept();
    void HandleReadable();
    bool TakeLogin();
    void OnFrame(const FrameStamp& stamp, std::size_t bytes, std::int64_t arrivalNs);
    template <typename Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds timeout);

    platform::UniqueFd m_listen;
    platform::UniqueFd m_wake;  // eventfd: the destructor's stop request
    platform::UniqueFd m_conn;
    int m_port = 0;
    const bool m_stall;
    bool m_loggedIn = false;
    std::string m_header;  // login bytes so far
    std::vector<char> m_buffer;
    FrameScanner m_scanner;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    SinkRecord m_record;
    std::thread m_thread;
};

}  // namespace bench
