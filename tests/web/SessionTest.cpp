// Sessions (tokens, expiry on an injected clock, log-out, CSRF) and the slowing of failed
// log-ins.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "web/LoginThrottle.h"
#include "web/SessionStore.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using web::LoginThrottle;
using web::SessionStore;
using TimePoint = std::chrono::steady_clock::time_point;

// The store calls the returned lambda for the time. The lambda captures this, so the FakeClock
// must outlive the store. Moving now forward or back changes what the store sees at once. It
// starts 1000 h after the steady clock's epoch, so stepping back a few seconds stays well clear of
// the epoch.
struct FakeClock {
    TimePoint now{std::chrono::hours(1000)};
    SessionStore::Clock Get() {
        return [this] { return now; };
    }
};

TEST(SessionStore, TokensAreRandomAndSessionsEnd) {
    FakeClock clock;
    SessionStore store(clock.Get());
    const SessionStore::Session first = store.Open("admin");
    const SessionStore::Session second = store.Open("admin");
    // Four distinct values show that no session token or CSRF token repeats another, within one
    // session or across the two.
    std::set<std::string> tokens = {first.token, first.csrf, second.token, second.csrf};
    EXPECT_EQ(tokens.size(), 4u) << "every token fresh";
    // 43 characters from the 64-symbol alphabet below carry 43 × 6 = 258 bits.
    EXPECT_EQ(first.token.size(), 43u);
    EXPECT_EQ(first.token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-_"),
              std::string::npos)
        << "fits a cookie and a header as it is";

    ASSERT_NE(store.Find(first.token), nullptr);
    EXPECT_EQ(store.Find(first.token)->user, "admin");
    // A token one character short must not find the session, so lookup uses the whole token, not a
    // prefix.
    EXPECT_EQ(store.Find(first.token.substr(1)), nullptr);
    EXPECT_EQ(store.Find(""), nullptr);

    store.Close(second.token);
    EXPECT_EQ(store.Find(second.token), nullptr) << "logged out";
    EXPECT_NE(store.Find(first.token), nullptr) << "another session stays";

    // At kLifetime minus 1 s the session is still found. One more second, reaching exactly
    // kLifetime, ends it, so the end of the lifetime is exclusive.
    clock.now += SessionStore::kLifetime - seconds(1);
    EXPECT_NE(store.Find(first.token), nullptr);
    clock.now += seconds(1);
    EXPECT_EQ(store.Find(first.token), nullptr) << "12 h after log-in";
    // Stepping back 10 s puts the clock inside the lifetime again, yet the session stays gone.
    // Find therefore drops an expired session rather than only hiding it while the time is past.
    clock.now -= seconds(10);
    EXPECT_EQ(store.Find(first.token), nullptr) << "an expired session is gone for good";
}

TEST(SessionStore, CsrfTokenMustMatchExactly) {
    SessionStore store;
    const SessionStore::Session& session = store.Open("admin");
    const SessionStore::Session other = store.Open("admin");
    // CsrfMatches is static and compares only against the given session's csrf. It refuses an
    // empty value, another session's CSRF token, a longer string and the session token itself.
    EXPECT_TRUE(SessionStore::CsrfMatches(session, session.csrf));
    EXPECT_FALSE(SessionStore::CsrfMatches(session, ""));
    EXPECT_FALSE(SessionStore::CsrfMatches(session, other.csrf));
    EXPECT_FALSE(SessionStore::CsrfMatches(session, session.csrf + "x"));
    EXPECT_FALSE(SessionStore::CsrfMatches(session, session.token));
}

TEST(SessionStore, TheOldestSessionEndsWhenTooManyAreOpen) {
    FakeClock clock;
    SessionStore store(clock.Get());
    std::vector<std::string> tokens;
    // The <= makes kMaxSessions + 1 opens, one over the limit. The clock steps 1 s between them,
    // so each session has its own opening time and "oldest" picks one session.
    for (std::size_t i = 0; i <= SessionStore::kMaxSessions; ++i) {
        tokens.push_back(store.Open("admin").token);
        clock.now += seconds(1);
    }
    // Only the first session is dropped; the remaining kMaxSessions all stay.
    EXPECT_EQ(store.Find(tokens[0]), nullptr);
    for (std::size_t i = 1; i < tokens.size(); ++i) EXPECT_NE(store.Find(tokens[i]), nullptr);
}

// After the fifth failure within a minute, an address waits 1 s from its last failure. The fifth
// comes at 400 ms, so the wait is 1000 ms at 400, 400 ms at 1000, and none at 1400. The sixth at
// 1400 gives 900 ms at 1500. At 60100 the failure at 100 ms has just left the minute, leaving
// four. A failure at 60100 makes five again: at 60150 the wait is 950 ms.
TEST(LoginThrottle, SlowsAnAddressAfterFiveFailuresInAMinute) {
    enum class Op { kFail, kSucceed, kWait };
    struct Step {
        const char* name;
        Op op;
        const char* peer;
        milliseconds at;    // since the start
        milliseconds wait;  // for kWait: what Wait() answers
    };
    const std::vector<Step> steps = {
        {"four failures", Op::kFail, "a", milliseconds(0), {}},
        {"", Op::kFail, "a", milliseconds(100), {}},
        {"", Op::kFail, "a", milliseconds(200), {}},
        {"", Op::kFail, "a", milliseconds(300), {}},
        {"still free", Op::kWait, "a", milliseconds(300), milliseconds(0)},
        {"the fifth", Op::kFail, "a", milliseconds(400), {}},
        {"a second after the last failure", Op::kWait, "a", milliseconds(400), milliseconds(1000)},
        {"", Op::kWait, "a", milliseconds(1000), milliseconds(400)},
        {"another address is free", Op::kWait, "b", milliseconds(1000), milliseconds(0)},
        {"", Op::kWait, "a", milliseconds(1400), milliseconds(0)},
        {"a sixth", Op::kFail, "a", milliseconds(1400), {}},
        {"each further one waits again", Op::kWait, "a", milliseconds(1500), milliseconds(900)},
        {"a minute after the second, four in the minute", Op::kWait, "a", milliseconds(60100),
         milliseconds(0)},
        {"", Op::kFail, "a", milliseconds(60100), {}},
        {"five in the minute again", Op::kWait, "a", milliseconds(60150), milliseconds(950)},
        {"success forgets", Op::kSucceed, "a", milliseconds(61100), {}},
        {"", Op::kWait, "a", milliseconds(61100), milliseconds(0)},
    };
    // The throttle is given each time as an argument, so it needs no clock.
    LoginThrottle throttle;
    const TimePoint start{std::chrono::hours(1000)};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.name) + " at " + std::to_string(step.at.count()));
        switch (step.op) {
            case Op::kFail:
                throttle.Failed(step.peer, start + step.at);
                break;
            case Op::kSucceed:
                throttle.Succeeded(step.peer);
                break;
            case Op::kWait:
                EXPECT_EQ(throttle.Wait(step.peer, start + step.at), step.wait);
                break;
        }
    }
}

TEST(LoginThrottle, RemembersABoundedNumberOfAddresses) {
    LoginThrottle throttle;
    const TimePoint start{std::chrono::hours(1000)};
    for (int i = 0; i < 5; ++i) throttle.Failed("first", start);
    // kMaxAddresses further addresses, each failing 1 ms later, fill the table and push out
    // "first", whose failures are the oldest. Its five failures are then forgotten, so its wait is
    // zero.
    for (std::size_t i = 0; i < LoginThrottle::kMaxAddresses; ++i) {
        throttle.Failed("peer" + std::to_string(i), start + milliseconds(1));
    }
    EXPECT_EQ(throttle.Wait("first", start), milliseconds(0)) << "the oldest went";
    // A new address is still tracked after the table has filled. Five failures at 2 s give it the
    // full one-second wait, so a full table drops old entries rather than refusing new ones.
    for (int i = 0; i < 5; ++i) throttle.Failed("last", start + seconds(2));
    EXPECT_EQ(throttle.Wait("last", start + seconds(2)), seconds(1));
}

}  // namespace
