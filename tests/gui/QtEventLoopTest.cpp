#include <sys/socket.h>
#include <unistd.h>

#include "gui/QtEventLoop.h"
#include "platform/UniqueFd.h"
#include "tests/platform/EventLoopContract.h"

using namespace std::chrono_literals;
using platform::EventLoop;

INSTANTIATE_TEST_SUITE_P(Qt, EventLoopContract, ::testing::Values(EventLoopFactory([] {
                             return std::unique_ptr<EventLoop>(new gui::QtEventLoop);
                         })),
                         [](const auto&) { return std::string("qt"); });

namespace {
constexpr auto kBound = 5s;
}

// A modal wait is a Run() inside a handler: Quit() must end that one and leave the outer running.
TEST(QtEventLoop, QuitEndsTheInnermostOfNestedRuns) {
    gui::QtEventLoop loop;
    std::vector<std::string> trace;
    loop.Post([&] {
        loop.Post([&] {
            trace.push_back("inner quit");
            loop.Quit();
        });
        loop.Run();
        trace.push_back("inner returned");
        loop.Post([&] {
            trace.push_back("outer quit");
            loop.Quit();
        });
    });
    loop.Run();
    EXPECT_EQ(trace, (std::vector<std::string>{"inner quit", "inner returned", "outer quit"}));
}

// A Quit() that reaches a RunUntil() belongs to the Run() around it: RunUntil gives up
// and the Run then ends, as with the epoll loop.
TEST(QtEventLoop, QuitDuringRunUntilEndsTheRunAroundIt) {
    gui::QtEventLoop loop;
    bool waitResult = true;
    loop.Post([&] {
        loop.Post([&] { loop.Quit(); });
        waitResult = loop.RunUntil([] { return false; }, kBound);
    });
    const auto start = std::chrono::steady_clock::now();
    loop.Run();
    EXPECT_FALSE(waitResult);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
}

// Qt's notifiers tell only a side; the loop must still report the peer's hang-up.
TEST(QtEventLoop, PeerHangUpIsReportedOnAWatchedSocket) {
    gui::QtEventLoop loop;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    platform::UniqueFd ours(pair[0]);
    platform::UniqueFd peer(pair[1]);
    unsigned seen = 0;
    EventLoop::WatchId id = 0;
    id = loop.Watch(ours.Get(), EventLoop::kReadable, [&](unsigned events) {
        seen = events;
        loop.Unwatch(id);
    });
    peer.Reset();
    ASSERT_TRUE(loop.RunUntil([&] { return seen != 0; }, kBound));
    EXPECT_TRUE(seen & EventLoop::kReadable);
    EXPECT_TRUE(seen & EventLoop::kError);
}
