#include "tests/platform/EventLoopContract.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/MessageTarget.h"
#include "platform/UniqueFd.h"

using namespace std::chrono_literals;
using platform::EventLoop;
using platform::MessageTarget;

namespace {
constexpr UINT kTestMsg = WM_USER + 1;
constexpr auto kBound = 5s;  // generous bound; every wait ends on its event long before
}  // namespace

TEST_P(EventLoopContract, PostedFunctionsRunInOrderOnTheLoopThread) {
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) loop->Post([&order, i] { order.push_back(i); });
    });
    poster.join();
    ASSERT_TRUE(loop->RunUntil([&] { return order.size() == 100; }, kBound));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_P(EventLoopContract, QuitEndsRun) {
    std::thread quitter([&] { loop->Quit(); });
    loop->Run();
    quitter.join();
}

TEST_P(EventLoopContract, TimerRepeatsUntilRemoved) {
    int ticks = 0;
    const auto id = loop->AddTimer(10ms, [&] { ++ticks; });
    ASSERT_TRUE(loop->RunUntil([&] { return ticks >= 3; }, kBound));
    loop->RemoveTimer(id);
    const int seen = ticks;
    loop->RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(ticks, seen);
}

// Timers come and go many times a second; whatever the loop reuses underneath, a removed
// timer never fires again, not even an expiry it had not delivered, and a new one fires
// only for itself.
TEST_P(EventLoopContract, RemovedTimersStaySilentWhenNewOnesComeAndGo) {
    std::vector<int> ticks(6, 0);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const auto id = loop->AddTimer(5ms, [&ticks, i] { ++ticks[i]; });
        ASSERT_TRUE(loop->RunUntil([&] { return ticks[i] >= 2; }, kBound));
        loop->RemoveTimer(id);
    }
    const auto pending = loop->AddTimer(1ms, [&] { ++ticks[0]; });
    std::this_thread::sleep_for(20ms);  // expiries due but not delivered
    loop->RemoveTimer(pending);
    const auto seen = ticks;

    int slowTicks = 0;
    const auto slow = loop->AddTimer(1h, [&] { ++slowTicks; });
    int fastTicks = 0;
    const auto fast = loop->AddTimer(10ms, [&] { ++fastTicks; });
    ASSERT_TRUE(loop->RunUntil([&] { return fastTicks >= 3; }, kBound));
    EXPECT_EQ(ticks, seen);
    EXPECT_EQ(slowTicks, 0);
    loop->RemoveTimer(slow);
    loop->RemoveTimer(fast);
}

TEST_P(EventLoopContract, WatchReportsReadableAndMayUnwatchItself) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    platform::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    int calls = 0;
    EventLoop::WatchId id = 0;
    id = loop->Watch(readEnd.Get(), EventLoop::kReadable, [&](unsigned events) {
        EXPECT_TRUE(events & EventLoop::kReadable);
        ++calls;
        loop->Unwatch(id);
    });
    ASSERT_EQ(::write(writeEnd.Get(), "x", 1), 1);
    ASSERT_TRUE(loop->RunUntil([&] { return calls > 0; }, kBound));
    loop->RunUntil([] { return false; }, 30ms);
    EXPECT_EQ(calls, 1);
}

TEST_P(EventLoopContract, WatchTellsThePeersEndOfSendingWithTheDataBeforeIt) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    platform::UniqueFd near(fds[0]), far(fds[1]);
    std::vector<unsigned> seen;
    const auto id = loop->Watch(near.Get(), EventLoop::kReadable, [&](unsigned events) {
        seen.push_back(events);
        char buffer[4];
        // Reads the data only: the end stays, so every later turn reports it again.
        if (!(events & EventLoop::kHangUp)) {
            ASSERT_GT(::read(near.Get(), buffer, sizeof buffer), 0);
        }
    });
    ASSERT_EQ(::write(far.Get(), "x", 1), 1);
    ASSERT_TRUE(loop->RunUntil([&] { return !seen.empty(); }, kBound));
    EXPECT_EQ(seen.front() & EventLoop::kHangUp, 0u);
    ASSERT_EQ(::shutdown(far.Get(), SHUT_WR), 0);
    ASSERT_TRUE(loop->RunUntil([&] { return seen.size() >= 2; }, kBound));
    loop->Unwatch(id);
    EXPECT_EQ(seen.back() & (EventLoop::kReadable | EventLoop::kHangUp),
              unsigned{EventLoop::kReadable | EventLoop::kHangUp});
}

TEST_P(EventLoopContract, CrossThreadSendBlocksUntilHandledAndReturnsTheResult) {
    MessageTarget target(loop.get());
    std::atomic<bool> handled{false};
    std::atomic<bool> senderSawHandled{false};
    std::thread::id handlerThread;
    target.OnMessage(kTestMsg, [&](WPARAM w, LPARAM l) -> LRESULT {
        handlerThread = std::this_thread::get_id();
        std::this_thread::sleep_for(20ms);  // the sender must still be waiting
        handled = true;
        return static_cast<LRESULT>(w) + l;
    });
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        result = platform::SendMessage(target.GetSafeHwnd(), kTestMsg, 40, 2);
        senderSawHandled = handled.load();
        done = true;
    });
    ASSERT_TRUE(loop->RunUntil([&] { return done.load(); }, kBound));
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(senderSawHandled);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST_P(EventLoopContract, SameThreadSendIsADirectReentrantCall) {
    MessageTarget target(loop.get());
    int depth = 0, maxDepth = 0;
    target.OnMessage(kTestMsg, [&](WPARAM w, LPARAM) -> LRESULT {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (w > 0) target.SendMessage(kTestMsg, w - 1, 0);
        --depth;
        return 7;
    });
    EXPECT_EQ(target.SendMessage(kTestMsg, 3, 0), 7);
    EXPECT_EQ(maxDepth, 4);
}

TEST_P(EventLoopContract, SendToAGoneTargetNeitherHangsNorCrashes) {
    auto target = std::make_unique<MessageTarget>(loop.get());
    target->OnMessage(kTestMsg, [](WPARAM, LPARAM) -> LRESULT { return 1; });
    const HWND handle = target->GetSafeHwnd();
    std::atomic<bool> started{false}, done{false};
    std::atomic<LRESULT> result{-1};
    std::thread sender([&] {
        started = true;
        result = platform::SendMessage(handle, kTestMsg, 0, 0);
        done = true;
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);  // let the send queue up behind the busy loop thread
    target.reset();                     // destroyed before the loop ran the queued call
    sender.join();                      // released by the destruction, not by the loop
    EXPECT_TRUE(done);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(platform::SendMessage(handle, kTestMsg, 0, 0), 0);
    EXPECT_FALSE(platform::IsWindow(handle));
    loop->RunUntil([] { return false; }, 20ms);  // the stale queued call is dropped quietly
}

TEST_P(EventLoopContract, PostMessageQueuesWithoutWaiting) {
    MessageTarget target(loop.get());
    int got = 0;
    target.OnMessage(kTestMsg, [&](WPARAM w, LPARAM) -> LRESULT {
        got = static_cast<int>(w);
        return 0;
    });
    EXPECT_TRUE(target.PostMessage(kTestMsg, 5, 0));
    EXPECT_EQ(got, 0);
    ASSERT_TRUE(loop->RunUntil([&] { return got == 5; }, kBound));
}

TEST_P(EventLoopContract, SetTimerDeliversWmTimerWithItsId) {
    MessageTarget target(loop.get());
    std::vector<WPARAM> ids;
    target.OnMessage(WM_TIMER, [&](WPARAM id, LPARAM) -> LRESULT {
        ids.push_back(id);
        return 0;
    });
    target.SetTimer(1000, 10);
    ASSERT_TRUE(loop->RunUntil([&] { return ids.size() >= 2; }, kBound));
    target.KillTimer(1000);
    for (WPARAM id : ids) EXPECT_EQ(id, 1000u);
}
