#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/EpollLoop.h"
#include "tests/platform/EventLoopContract.h"

INSTANTIATE_TEST_SUITE_P(Epoll, EventLoopContract, ::testing::Values(EventLoopFactory([] {
                             return std::unique_ptr<platform::EventLoop>(new platform::EpollLoop);
                         })),
                         [](const auto&) { return std::string("epoll"); });

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A lazy timer wakes an idle loop by itself, never before its time, at most its slack late;
// the loop's other wake-ups after its time run it without that wake.
TEST(EpollLoopLazyTimer, AnIdleLoopIsWokenByTheBackstopABusyOneRunsItOnItsOwnWakeUps) {
    platform::EpollLoop loop;
    std::vector<Clock::duration> runs;
    const auto start = Clock::now();
    const auto lazy = loop.AddLazyTimer(40ms, 60ms, [&] {
        runs.push_back(Clock::now() - start);
        if (runs.size() == 2) loop.Quit();
    });
    // Run() sleeps until something wakes it: nothing but the backstop here. The plain timer
    // only ends a test that would otherwise hang.
    bool gaveUp = false;
    const auto guard = loop.AddTimer(10s, [&] {
        gaveUp = true;
        loop.Quit();
    });
    loop.Run();
    loop.RemoveTimer(guard);
    ASSERT_FALSE(gaveUp);
    ASSERT_EQ(runs.size(), 2u);
    // The backstop: at its time plus the slack, never sooner.
    EXPECT_GE(runs[0], 100ms);
    EXPECT_GE(runs[1], 140ms);

    // Posted work every 10 ms wakes the loop; the timer rides on those wake-ups.
    loop.RemoveTimer(lazy);
    runs.clear();
    const auto second = Clock::now();
    int ran = 0;
    Clock::duration at{};
    const auto ridden = loop.AddLazyTimer(40ms, 10s, [&] {
        at = Clock::now() - second;
        ++ran;
    });
    const auto waker = loop.AddTimer(10ms, [] {});
    EXPECT_TRUE(loop.RunUntil([&] { return ran > 0; }, 5s));
    EXPECT_GE(at, 40ms);
    loop.RemoveTimer(waker);
    loop.RemoveTimer(ridden);
    // Removed: it never runs again, not even by a backstop armed for it.
    loop.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(ran, 1);
}

}  // namespace
