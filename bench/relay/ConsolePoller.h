#pragma once
// A browser-like client of stelvaned's web console: asks GET /api/status with HTTP Basic once
// a second, on a thread of its own, and records how each request was answered. Owned by the
// scenario on the main thread; Stop (or the destructor) ends the thread and joins it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct PollRecord {
    int answered = 0;                       // 200 with a body
    int refused = 0;                        // any other status, or no answer at all
    std::vector<std::int64_t> latenciesNs;  // of the answered requests
    std::vector<std::int64_t> startsNs;     // when each of them was sent (MonotonicNs)
    std::string lastProblem;
};

class ConsolePoller {
  public:
    ConsolePoller(int port, std::string user, std::string password);
    ~ConsolePoller();
    ConsolePoller(const ConsolePoller&) = delete;
    ConsolePoller& operator=(const ConsolePoller&) = delete;

    // One request now, on the calling thread, before the polling starts: the console checks
    // the password's hash only for the first Basic request, which a browser makes once (its
    // log-in), not once a second. True when it was answered 200.
    bool LogIn(std::chrono::milliseconds timeout);

    void Start(std::chrono::milliseconds period = std::chrono::seconds(1));
    PollRecord Stop();

  private:
    // One GET /api/status; the HTTP status (0: no answer) and the answer's length.
    int Ask(std::chrono::milliseconds timeout, std::size_t& bodyBytes);
    void Poll(std::chrono::milliseconds period);

    const int m_port;
    const std::string m_authorization;  // the Basic header's value
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    PollRecord m_record;
    std::thread m_thread;
};

}  // namespace bench
