// The notification rules of the socket layer that the channels are written against.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AsyncSocket.h"
#include "platform/EpollLoop.h"
#include "tests/channels_net/LoopbackPeer.h"

using namespace nettest;

namespace {

class ProbeSocket : public platform::AsyncSocket {
  public:
    std::function<void()> onReceive;
    std::function<void(int)> onClose;

  protected:
    void OnReceive(int) override {
        if (onReceive) onReceive();
    }
    void OnClose(int error) override {
        if (onClose) onClose(error);
    }
};

class AsyncSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(socket->Create());
        ASSERT_TRUE(socket->Connect("127.0.0.1", listener.Port()));
        auto accepted = listener.Accept();
        ASSERT_TRUE(accepted.has_value());
        peer = std::make_unique<RawPeer>(std::move(*accepted));
    }
    bool RunUntil(const std::function<bool()>& pred) { return loop.RunUntil(pred, kEventTimeout); }

    platform::EpollLoop loop;
    RawListener listener;
    std::unique_ptr<ProbeSocket> socket = std::make_unique<ProbeSocket>();
    std::unique_ptr<RawPeer> peer;
};

TEST_F(AsyncSocketTest, PeerCloseComesOnceAfterEveryByteBeforeItIsRead) {
    std::string received;
    int receives = 0;
    std::vector<int> closes;
    socket->onReceive = [&] {
        ++receives;
        char byte = 0;
        if (socket->Receive(&byte, 1) == 1) received += byte;  // a slow reader, a byte a time
    };
    socket->onClose = [&](int error) { closes.push_back(error); };
    ASSERT_TRUE(peer->SendAll(std::string("ab\0de", 5)));
    peer->Close();

    ASSERT_TRUE(RunUntil([&] { return !closes.empty(); }));
    // The socket stays open after the report: a further turn must not report the end again.
    loop.RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(received, std::string("ab\0de", 5));
    EXPECT_EQ(receives, 5);
    EXPECT_EQ(closes, std::vector<int>{0});
}

TEST_F(AsyncSocketTest, NestedLoopInsideOnReceiveDoesNotReenterIt) {
    int depth = 0;
    int deepest = 0;
    std::string received;
    socket->onReceive = [&] {
        deepest = std::max(deepest, ++depth);
        if (depth == 1 && received.empty()) {
            // A modal wait inside the handler, while bytes are still unread.
            bool posted = false;
            loop.Post([&] { posted = true; });
            loop.RunUntil([&] { return posted; }, kEventTimeout);
        }
        char buffer[16];
        const int n = socket->Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<size_t>(n));
        --depth;
    };
    ASSERT_TRUE(peer->SendAll("abc"));

    ASSERT_TRUE(RunUntil([&] { return received == "abc"; }));
    EXPECT_EQ(deepest, 1);
}

// Delivers a watch's events only when the test fires it, so one notification can be
// looked at on its own.
class ManualLoop final : public platform::EventLoop {
  public:
    void Fire(unsigned events) {
        const auto callback = m_callback;
        callback(events);
    }

    WatchId Watch(int, unsigned, IoCallback callback) override {
        m_callback = std::move(callback);
        return 1;
    }
    void ModifyWatch(WatchId, unsigned) override {}
    void Unwatch(WatchId) override {}
    TimerId AddTimer(std::chrono::milliseconds, std::function<void()>) override { return 1; }
    void RemoveTimer(TimerId) override {}
    void Post(std::function<void()>) override {}
    void Run() override {}
    void Quit() override {}
    bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds) override {
        return pred();
    }

  private:
    IoCallback m_callback;
};

TEST(AsyncSocketReadRounds, ReadThatFillsItsBufferIsFollowedByAFewMoreInOneNotification) {
    constexpr int kPiece = 16;
    constexpr int kMost = platform::AsyncSocket::kReadsPerWake;
    struct Case {
        const char* name;
        size_t waiting;
        int calls;
    };
    const Case cases[] = {
        {"more than the bound allows", 10 * kPiece, kMost},
        {"a short read ends the notification", 2 * kPiece + 3, 3},
        {"a full read is followed by one that finds nothing", kPiece, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualLoop loop;
        RawListener listener;
        ProbeSocket socket;
        ASSERT_TRUE(socket.Create());
        ASSERT_TRUE(socket.Connect("127.0.0.1", listener.Port()));
        auto peer = listener.Accept();
        ASSERT_TRUE(peer.has_value());
        int calls = 0;
        socket.onReceive = [&] {
            ++calls;
            char buffer[kPiece];
            socket.Receive(buffer, kPiece);
        };
        ASSERT_TRUE(peer->SendAll(Pattern(c.waiting)));
        pollfd ready{socket.GetSocketHandle(), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, static_cast<int>(kEventTimeout.count())), 1);
        loop.Fire(platform::EventLoop::kReadable);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(AsyncSocketTest, EndOfStreamMetByAFollowingReadComesAsCloseNotAsEmptyRead) {
    std::vector<int> reads;
    std::vector<int> closes;
    socket->onReceive = [&] {
        char buffer[4];
        reads.push_back(socket->Receive(buffer, sizeof buffer));
        // The buffer was filled, so the handler is called again at once: by then the peer
        // has closed, and nothing else is waiting.
        if (reads.size() == 1) peer->Close();
    };
    socket->onClose = [&](int error) { closes.push_back(error); };
    ASSERT_TRUE(peer->SendAll("abcd"));

    ASSERT_TRUE(RunUntil([&] { return !closes.empty(); }));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0], 4);
    EXPECT_EQ(reads[1], -1);
    EXPECT_TRUE(platform::AsyncSocket::IsWouldBlock(socket->GetLastError()));
    EXPECT_EQ(closes, std::vector<int>{0});
}

TEST_F(AsyncSocketTest, HeldReceiveWaitsUntilLiftedThenDeliversTheRestBeforeTheClose) {
    std::string received;
    std::vector<int> closes;
    socket->onReceive = [&] {
        char buffer[4];
        const int n = socket->Receive(buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        // Held from inside the handler, as the dialog does when its output queue fills.
        if (received.size() == 4) socket->HoldReceive(true);
    };
    socket->onClose = [&](int error) { closes.push_back(error); };
    ASSERT_TRUE(peer->SendAll("abcdefgh"));
    peer->Close();

    ASSERT_TRUE(RunUntil([&] { return received.size() == 4; }));
    // Bytes and the close are waiting, yet nothing comes while the hold lasts.
    loop.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(received, "abcd");
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(socket->IsReceiveHeld());

    socket->HoldReceive(false);
    ASSERT_TRUE(RunUntil([&] { return !closes.empty(); }));
    EXPECT_EQ(received, "abcdefgh");
    EXPECT_EQ(closes, std::vector<int>{0});
}

TEST_F(AsyncSocketTest, HandlerMayDestroyItsOwnSocket) {
    bool called = false;
    socket->onReceive = [&] {
        called = true;
        socket.reset();
    };
    ASSERT_TRUE(peer->SendAll("x"));

    ASSERT_TRUE(RunUntil([&] { return called; }));
    EXPECT_TRUE(peer->WaitClosed());
}

}  // namespace
