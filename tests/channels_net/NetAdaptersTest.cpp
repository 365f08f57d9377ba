// The network adapters as the dialog sees them: which messages arrive, with which
// parameters, and when; and SendBytes for texts of any length.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channels/Communicate_Net_Client.h"
#include "channels/Communicate_Net_Server.h"
#include "channels/NDKServerSocket.h"
#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "tests/channels_net/LoopbackPeer.h"

using namespace nettest;

namespace {

struct Received {
    UINT msg;
    WPARAM wParam;  // the event code; for data only checked through 'bytes'
    LPARAM lParam;
    std::string bytes;
    bool operator==(const Received&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Received& r) {
    return out << std::hex << "0x" << r.msg << std::dec << '(' << r.wParam << ", " << r.lParam
               << ", \"" << r.bytes << "\")";
}

Received Data(const std::string& bytes) {
    return {WM_CHANNEL_DATA, 0, static_cast<LPARAM>(bytes.size()), bytes};
}
Received Event(int code) {
    return {WM_CHANNEL_EVENT, static_cast<WPARAM>(code), 1, ""};
}

// The dialog's stand-in: records both channel messages, copying the bytes while they are valid.
class NotifyWindow {
  public:
    explicit NotifyWindow(platform::EventLoop& loop) : m_target(&loop) {
        m_target.OnMessage(WM_CHANNEL_DATA, [this](WPARAM w, LPARAM l) {
            messages.push_back(
                Data(std::string(reinterpret_cast<const char*>(w), static_cast<size_t>(l))));
            return 0;
        });
        m_target.OnMessage(WM_CHANNEL_EVENT, [this](WPARAM w, LPARAM l) {
            messages.push_back({WM_CHANNEL_EVENT, w, l, ""});
            if (onEvent) onEvent();
            return 0;
        });
    }
    HWND Handle() const { return m_target.GetSafeHwnd(); }

    std::vector<Received> messages;
    std::function<void()> onEvent;

  private:
    platform::MessageTarget m_target;
};

// The server adapter with the port it listens on, for tests that start it on port 0.
class ListeningServer : public CCommunicate_Net_Server {
  public:
    unsigned Port() const { return m_pListeningSocket ? m_pListeningSocket->GetLocalPort() : 0; }
};

class NetAdaptersTest : public ::testing::Test {
  protected:
    bool RunUntil(const std::function<bool()>& pred) { return loop.RunUntil(pred, kEventTimeout); }
    bool RunUntilMessages(size_t count) {
        return RunUntil([&] { return window.messages.size() >= count; });
    }

    platform::EpollLoop loop;
    NotifyWindow window{loop};
};

TEST_F(NetAdaptersTest, ClientSendsItsDataAndOneCodeOneForEveryWayTheConnectionEnds) {
    enum class End { Disconnect, PeerCloses, Destruction };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {{"Disconnect", End::Disconnect},
                          {"peer closes", End::PeerCloses},
                          {"adapter destroyed", End::Destruction}};
    RawListener listener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.messages.clear();
        auto client = std::make_unique<CCommunicate_Net_Client>();
        // The dialog answers code 1 by stopping the run, which disconnects again.
        window.onEvent = [&] {
            if (client) client->Disconnect();
        };
        client->m_hNotifyWnd = window.Handle();
        ASSERT_TRUE(client->ConnectTo("127.0.0.1", listener.Port()));
        RawPeer peer = *listener.Accept();
        const std::string chunk("RTCM\0\xd3", 6);
        ASSERT_TRUE(peer.SendAll(chunk));
        ASSERT_TRUE(RunUntilMessages(1));

        switch (c.end) {
            case End::Disconnect:
                client->Disconnect();
                EXPECT_EQ(window.messages.size(), 2u) << "reported inside Disconnect";
                break;
            case End::PeerCloses:
                peer.Close();
                ASSERT_TRUE(RunUntilMessages(2));
                break;
            case End::Destruction:
                client.reset();
                EXPECT_EQ(window.messages.size(), 2u) << "reported inside the destructor";
                break;
        }
        loop.RunUntil([] { return false; }, 50ms);
        const std::vector<Received> expected = {Data(chunk), Event(CHANNEL_EVENT_CONNECTION_LOST)};
        EXPECT_EQ(window.messages, expected);
    }
}

TEST_F(NetAdaptersTest, ServerReportsJoinDataAndLeaveButNotRefusalsOrStop) {
    ListeningServer server;
    server.m_hNotifyWnd = window.Handle();
    server.m_nMaxUsers = 1;
    ASSERT_TRUE(server.StartServer(0));

    RawPeer first = RawPeer::Connect(server.Port());
    ASSERT_TRUE(RunUntilMessages(1));
    RawPeer refused = RawPeer::Connect(server.Port());
    ASSERT_TRUE(RunUntil([&] { return refused.WaitClosed(0ms); }));
    ASSERT_TRUE(first.SendAll(std::string("\0\x01", 2)));
    ASSERT_TRUE(RunUntilMessages(2));
    first.Close();
    ASSERT_TRUE(RunUntilMessages(3));
    RawPeer dropped = RawPeer::Connect(server.Port());
    ASSERT_TRUE(RunUntilMessages(4));
    server.StopServer();
    EXPECT_TRUE(dropped.WaitClosed());

    const std::vector<Received> expected = {
        Event(CHANNEL_EVENT_USER_JOINED), Data(std::string("\0\x01", 2)),
        Event(CHANNEL_EVENT_USER_LEFT), Event(CHANNEL_EVENT_USER_JOINED)};
    EXPECT_EQ(window.messages, expected);
}

TEST_F(NetAdaptersTest, SendBytesDeliversTextsLongerThanOneMessageWhole) {
    const std::string text = Pattern(20000);
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());

    RawListener listener;
    CCommunicate_Net_Client client;
    client.m_hNotifyWnd = window.Handle();
    ASSERT_TRUE(client.ConnectTo("127.0.0.1", listener.Port()));
    RawPeer fromClient = *listener.Accept();
    EXPECT_TRUE(client.SendBytes(bytes, static_cast<int>(text.size())));
    EXPECT_EQ(fromClient.Read(text.size()), text);

    ListeningServer server;
    server.m_hNotifyWnd = window.Handle();
    ASSERT_TRUE(server.StartServer(0));
    RawPeer a = RawPeer::Connect(server.Port());
    RawPeer b = RawPeer::Connect(server.Port());
    ASSERT_TRUE(RunUntilMessages(2));
    EXPECT_TRUE(server.SendBytes(bytes, static_cast<int>(text.size())));
    EXPECT_EQ(a.Read(text.size()), text);
    EXPECT_EQ(b.Read(text.size()), text);

    EXPECT_FALSE(client.SendBytes(bytes, -1));
    EXPECT_FALSE(server.SendBytes(nullptr, 5));
}

TEST(ForEachPiece, SplitsIntoConsecutivePiecesOfAtMostOneMessage) {
    struct Case {
        int length;
        std::vector<int> pieces;
    };
    const Case cases[] = {
        {0, {0}},
        {1, {1}},
        {NDKSCOCK::NDK_BUFFER_SIZE, {8096}},
        {NDKSCOCK::NDK_BUFFER_SIZE + 1, {8096, 1}},
        {20000, {8096, 8096, 3808}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text = Pattern(static_cast<size_t>(c.length));
        std::vector<int> pieces;
        std::string joined;
        EXPECT_TRUE(NDKSCOCK::ForEachPiece(reinterpret_cast<const BYTE*>(text.data()), c.length,
                                           [&](const NDKSCOCK::CNDKMessage& m) {
                                               pieces.push_back(m.m_nLength);
                                               joined.append(
                                                   reinterpret_cast<const char*>(m.m_byData),
                                                   static_cast<size_t>(m.m_nLength));
                                               return true;
                                           }));
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(joined, text);
    }

    int calls = 0;
    const auto count = [&](const NDKSCOCK::CNDKMessage&) { return ++calls < 2; };
    const std::string text = Pattern(20000);
    EXPECT_TRUE(NDKSCOCK::ForEachPiece(reinterpret_cast<const BYTE*>(text.data()), 20000, count));
    EXPECT_EQ(calls, 2) << "stops when the sender says so";
    EXPECT_FALSE(NDKSCOCK::ForEachPiece(nullptr, 1, count));
    EXPECT_FALSE(NDKSCOCK::ForEachPiece(reinterpret_cast<const BYTE*>("x"), -1, count));
}

}  // namespace
