#pragma once
// The console's log-in sessions: each a random token (the cookie) with its own CSRF token,
// ending kLifetime after log-in or at log-out. The clock is injected so expiry is tested
// without waiting. Owned by the console; one thread at a time.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace web {

class SessionStore {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    static constexpr std::chrono::hours kLifetime{12};
    static constexpr std::size_t kMaxSessions = 32;  // the oldest ends when one more logs in

    struct Session {
        std::string token;  // the cookie's value
        std::string csrf;   // what a state-changing request must carry
        std::string user;
        TimePoint expires;
    };

    explicit SessionStore(Clock clock = std::chrono::steady_clock::now);

    // A new session with fresh random tokens.
    const Session& Open(const std::string& user);

    // The live session of token; null when there is none (an expired one is forgotten).
    const Session* Find(std::string_view token);

    void Close(std::string_view token);

    // True when session's CSRF token is csrf; compared in constant time.
    static bool CsrfMatches(const Session& session, std::string_view csrf);

  private:
    std::map<std::string, Session> m_sessions;  // by a digest of the token, see Key()
    Clock m_clock;
};

// 32 random bytes as URL-safe Base64 without padding (43 characters).
std::string RandomToken();

}  // namespace web
