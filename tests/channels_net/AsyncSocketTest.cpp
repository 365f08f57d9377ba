// The notification rules of the socket layer that the channels are written against.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

// A connected socket on a ManualLoop, and the bytes its peer has sent all in its buffer.
struct WaitingBytes {
    ManualLoop loop;
    RawListener listener;
    ProbeSocket socket;
    std::optional<RawPeer> peer;

    ::testing::AssertionResult Send(const std::string& bytes) {
        // Room for the whole burst before anything is read: set on the connected socket, as
        // Connect makes a socket of its own for the address that answers.
        const int room = 1 << 20;
        if (!socket.Create() || !socket.Connect("127.0.0.1", listener.Port()) ||
            ::setsockopt(socket.GetSocketHandle(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room) !=
                0) {
            return ::testing::AssertionFailure() << "no connection";
        }
        peer = listener.Accept();
        if (!peer || !peer->SendAll(bytes)) return ::testing::AssertionFailure() << "no peer";
        const auto deadline = std::chrono::steady_clock::now() + kEventTimeout;
        int waiting = 0;
        while (::ioctl(socket.GetSocketHandle(), FIONREAD, &waiting) == 0 &&
               static_cast<std::size_t>(waiting) < bytes.size()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure() << waiting << " bytes arrived";
            }
            pollfd ready{socket.GetSocketHandle(), POLLIN, 0};
            ::poll(&ready, 1, 10);
        }
        return ::testing::AssertionSuccess();
    }
};

// What one read of the socket brought is handed on within the notification, however small
// the handler's reads; a read that fills the handler's buffer is followed by another.
TEST(AsyncSocketReadRounds, EverythingOneReadBroughtIsHandedOnInOneNotification) {
    constexpr int kPiece = 16;
    struct Case {
        const char* name;
        size_t waiting;
        int calls;
    };
    const Case cases[] = {
        {"ten pieces, then a read that finds nothing", 10 * kPiece, 11},
        {"a short piece ends the notification", 2 * kPiece + 3, 3},
        {"a full piece is followed by a read that finds nothing", kPiece, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingBytes fixture;
        int calls = 0;
        fixture.socket.onReceive = [&] {
            ++calls;
            char buffer[kPiece];
            fixture.socket.Receive(buffer, kPiece);
        };
        ASSERT_TRUE(fixture.Send(Pattern(c.waiting)));
        fixture.loop.Fire(platform::EventLoop::kReadable);
        EXPECT_EQ(calls, c.calls);
    }
}

// The channels read NDK_BUFFER_SIZE at a time: a burst larger than the read-ahead buffer
// comes in whole pieces of that size, in order, nothing lost, within one notification.
TEST(AsyncSocketReadRounds, LargeReadIsHandedOnInPiecesOfAtMost8096InOrder) {
    constexpr int kPiece = 8096;
    const std::string burst = Pattern(150000);
    WaitingBytes fixture;
    std::vector<int> pieces;
    std::string received;
    fixture.socket.onReceive = [&] {
        char buffer[kPiece];
        const int n = fixture.socket.Receive(buffer, kPiece);
        pieces.push_back(n);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    };
    ASSERT_TRUE(fixture.Send(burst));
    fixture.loop.Fire(platform::EventLoop::kReadable);

    std::vector<int> expected(burst.size() / kPiece, kPiece);
    expected.push_back(static_cast<int>(burst.size() % kPiece));
    EXPECT_EQ(pieces, expected);
    EXPECT_TRUE(received == burst);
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
