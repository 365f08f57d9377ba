#pragma once
// Slows password guessing: once an address has failed kFreeFailures times within kWindow,
// each further attempt from it waits kDelay after its last failure. It only says how long;
// the console answers "too many requests" meanwhile, so no thread ever sleeps. One thread
// at a time; at most kMaxAddresses are remembered.
#include <chrono>
#include <deque>
#include <map>
#include <string>

namespace web {

class LoginThrottle {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::size_t kFreeFailures = 5;
    static constexpr std::chrono::seconds kWindow{60};
    static constexpr std::chrono::seconds kDelay{1};
    static constexpr std::size_t kMaxAddresses = 1024;

    // How long peer must wait before its next attempt is checked; zero when it may try now.
    std::chrono::milliseconds Wait(const std::string& peer, TimePoint now) const;

    void Failed(const std::string& peer, TimePoint now);
    void Succeeded(const std::string& peer);

  private:
    void MakeRoom(TimePoint now);

    std::map<std::string, std::deque<TimePoint>> m_failures;  // the last ones, oldest first
};

}  // namespace web
