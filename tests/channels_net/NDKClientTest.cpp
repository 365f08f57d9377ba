// The TCP client channel against a real loopback peer: chunking, the one report per
// connection and its reason, and the connect paths.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channels/NDKClient.h"
#include "platform/EpollLoop.h"
#include "tests/channels_net/LoopbackPeer.h"

using namespace NDKSCOCK;
using namespace nettest;

namespace {

class RecordingClient : public CNDKClient {
  public:
    std::string received;
    std::vector<int> chunkSizes;
    std::vector<int> closeReasons;
    std::function<void()> whenClosed;  // runs inside the hook

  protected:
    void OnDataReceived(CNDKMessage& message) override {
        chunkSizes.push_back(message.m_nLength);
        received.append(reinterpret_cast<const char*>(message.m_byData),
                        static_cast<size_t>(message.m_nLength));
    }
    void OnConnectionClosed(int nReason) override {
        EXPECT_FALSE(IsConnected()) << "the socket must be gone before the report";
        closeReasons.push_back(nReason);
        if (whenClosed) whenClosed();
    }
};

class NDKClientTest : public ::testing::Test {
  protected:
    RawPeer Connect(RawListener& to) {
        EXPECT_TRUE(client.ConnectTo("127.0.0.1", to.Port()));
        auto peer = to.Accept();
        EXPECT_TRUE(peer.has_value());
        return peer ? std::move(*peer) : RawPeer(-1);
    }
    bool RunUntil(const std::function<bool()>& pred) { return loop.RunUntil(pred, kEventTimeout); }

    platform::EpollLoop loop;
    RawListener listener;
    RecordingClient client;
};

TEST_F(NDKClientTest, BurstArrivesInOrderInChunksOfAtMost8096) {
    RawPeer peer = Connect(listener);
    const std::string sent = Pattern(20000);
    ASSERT_TRUE(peer.SendAll(sent));

    ASSERT_TRUE(RunUntil([&] { return client.received.size() >= sent.size(); }));
    EXPECT_EQ(client.received, sent);
    EXPECT_GE(client.chunkSizes.size(), 3u);
    for (const int size : client.chunkSizes) {
        EXPECT_GT(size, 0);
        EXPECT_LE(size, NDK_BUFFER_SIZE);
    }
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(NDKClientTest, PeerEndingTheConnectionGivesOneClosedByPeerAfterItsData) {
    struct Case {
        const char* name;
        bool reset;
    };
    const Case cases[] = {{"orderly close", false}, {"reset", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.received.clear();
        client.closeReasons.clear();
        RawPeer peer = Connect(listener);
        ASSERT_TRUE(peer.SendAll("last words"));
        if (!c.reset) {
            peer.Close();
        } else {
            // Wait for the bytes first: a reset may discard what the client has not read.
            ASSERT_TRUE(RunUntil([&] { return client.received.size() == 10; }));
            peer.Reset();
        }

        ASSERT_TRUE(RunUntil([&] { return !client.closeReasons.empty(); }));
        EXPECT_EQ(client.received, "last words");
        EXPECT_EQ(client.closeReasons, std::vector<int>{ClosedByPeer});
        EXPECT_FALSE(client.IsConnected());
        client.Disconnect();
        EXPECT_EQ(client.closeReasons.size(), 1u) << "a second Disconnect reports nothing";
    }
}

TEST_F(NDKClientTest, DisconnectReportsClosedLocallyInsideTheCallAndOnlyOnce) {
    RawPeer peer = Connect(listener);
    int reentrantCalls = 0;
    client.whenClosed = [&] {
        ++reentrantCalls;
        client.Disconnect();  // what the dialog does when told the input has gone
    };

    client.Disconnect();
    EXPECT_EQ(client.closeReasons, std::vector<int>{ClosedLocally});
    EXPECT_EQ(reentrantCalls, 1);
    client.Disconnect();
    EXPECT_EQ(client.closeReasons.size(), 1u);
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(NDKClientTest, ConnectToWhileConnectedReportsTheOldConnectionFirst) {
    RawListener next;
    struct Case {
        const char* name;
        unsigned port;
        BOOL connects;
    };
    const Case cases[] = {{"new target answers", next.Port(), TRUE},
                          {"new target refuses", UnusedPort(), FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.closeReasons.clear();
        RawPeer old = Connect(listener);
        bool newAttemptStartedBeforeReport = true;
        client.whenClosed = [&] { newAttemptStartedBeforeReport = next.HasPending(); };

        EXPECT_EQ(client.ConnectTo("127.0.0.1", c.port), c.connects);
        EXPECT_EQ(client.closeReasons, std::vector<int>{ClosedLocally});
        EXPECT_FALSE(newAttemptStartedBeforeReport);
        EXPECT_EQ(client.IsConnected(), c.connects);
        EXPECT_TRUE(old.WaitClosed());
        client.whenClosed = nullptr;
        if (c.connects) {
            ASSERT_TRUE(next.Accept().has_value());
        }
        client.Disconnect();
    }
}

TEST_F(NDKClientTest, FailedConnectToReportsNothingAndLeavesTheClientClosed) {
    struct Case {
        const char* name;
        std::string host;
        unsigned port;
    };
    const Case cases[] = {
        {"connection refused", "127.0.0.1", UnusedPort()},
        {"empty host", "", listener.Port()},
        {"port 0", "127.0.0.1", 0},
        {"port beyond 65535", "127.0.0.1", 65536 + listener.Port()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(client.ConnectTo(c.host, c.port));
        EXPECT_FALSE(client.IsConnected());
    }
    EXPECT_TRUE(client.closeReasons.empty());
    EXPECT_FALSE(listener.HasPending()) << "port 65536+p must not wrap around to p";
}

TEST_F(NDKClientTest, SendBufferDeliversExactBytesAndRefusesWhatItCannotSend) {
    CNDKMessage message;
    const std::string text("GET /\0\r\n", 8);
    std::copy(text.begin(), text.end(), message.m_byData);
    message.m_nLength = static_cast<int>(text.size());
    EXPECT_FALSE(client.SendBuffer(message)) << "closed client";

    RawPeer peer = Connect(listener);
    EXPECT_TRUE(client.SendBuffer(message));
    EXPECT_EQ(peer.Read(text.size()), text);

    for (const int badLength : {-1, NDK_BUFFER_SIZE + 1}) {
        message.m_nLength = badLength;
        EXPECT_FALSE(client.SendBuffer(message)) << badLength;
    }
    EXPECT_TRUE(client.IsConnected());
    EXPECT_TRUE(client.closeReasons.empty());
}

}  // namespace

TEST_F(NDKClientTest, ConnectsToIpv6AddressesAsTyped) {
    RawListener v6(/*ipv6=*/true);
    for (const char* host : {"::1", "[::1]", " [::1] "}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(client.ConnectTo(host, v6.Port()));
        auto peer = v6.Accept();
        ASSERT_TRUE(peer.has_value());
        ASSERT_TRUE(peer->SendAll("over IPv6"));
        ASSERT_TRUE(RunUntil([&] { return client.received.size() >= 9; }));
        EXPECT_EQ(client.received, "over IPv6");
        client.received.clear();
        client.Disconnect();
    }
}
