// The TCP server channel against real loopback clients: users joining and leaving, the
// user limit, ids across restarts, and broadcasts that fail for one user.
#include <gtest/gtest.h>
#include <poll.h>

#include <functional>
#include <string>
#include <vector>

#include "channels/NDKServer.h"
#include "channels/NDKServerSocket.h"
#include "platform/EpollLoop.h"
#include "tests/channels_net/LoopbackPeer.h"

using namespace NDKSCOCK;
using namespace nettest;

namespace {

struct Event {
    enum Kind { Joined, Data, Left } kind;
    long id;
    int reason = -1;  // Left only
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    static const char* const names[] = {"Joined", "Data", "Left"};
    return out << names[e.kind] << '(' << e.id << ", " << e.reason << ')';
}

class RecordingServer : public CNDKServer {
  public:
    std::vector<Event> events;
    std::string received;
    std::string lastAddress;
    long lastPosition = 0;
    std::function<void()> whenLeft;  // runs inside the hook

    unsigned Port() const { return m_pListeningSocket ? m_pListeningSocket->GetLocalPort() : 0; }
    int UserCount() const { return m_userManager.GetUserCount(); }
    int UserSocketHandle(long id) const {
        const CNDKUser user = m_userManager.FindUserById(id);
        return user.m_pSocket ? user.m_pSocket->GetSocketHandle() : -1;
    }
    size_t Count(Event::Kind kind) const {
        return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                                 [&](const Event& e) { return e.kind == kind; }));
    }

  protected:
    BOOL OnAdmitUser() override { return TRUE; }
    void OnUserJoined(long id) override { events.push_back({Event::Joined, id}); }
    void OnUserData(long id, CNDKMessage& message, std::string address, long position) override {
        EXPECT_LE(message.m_nLength, NDK_BUFFER_SIZE);
        if (events.empty() || events.back() != Event{Event::Data, id}) {
            events.push_back({Event::Data, id});
        }
        received.append(reinterpret_cast<const char*>(message.m_byData),
                        static_cast<size_t>(message.m_nLength));
        lastAddress = address;
        lastPosition = position;
    }
    void OnUserLeft(long id, int reason) override {
        EXPECT_EQ(m_userManager.FindUserById(id).m_lUserId, 0) << "the user must be gone first";
        events.push_back({Event::Left, id, reason});
        if (whenLeft) whenLeft();
    }
};

class NDKServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.StartServer(0)); }
    bool RunUntil(const std::function<bool()>& pred) { return loop.RunUntil(pred, kEventTimeout); }
    // A new client, once the server has reported it joined.
    RawPeer Join() {
        const size_t before = server.Count(Event::Joined);
        RawPeer peer = RawPeer::Connect(server.Port());
        EXPECT_TRUE(RunUntil([&] { return server.Count(Event::Joined) > before; }));
        return peer;
    }
    CNDKMessage Message(const std::string& text) {
        CNDKMessage message;
        std::copy(text.begin(), text.end(), message.m_byData);
        message.m_nLength = static_cast<int>(text.size());
        return message;
    }

    platform::EpollLoop loop;
    RecordingServer server;
};

TEST_F(NDKServerTest, UserJoinsSendsInChunksAndLeaves) {
    RawPeer peer = Join();
    const std::string sent = Pattern(20000);
    ASSERT_TRUE(peer.SendAll(sent));
    ASSERT_TRUE(RunUntil([&] { return server.received.size() >= sent.size(); }));
    peer.Close();
    ASSERT_TRUE(RunUntil([&] { return server.Count(Event::Left) == 1; }));

    EXPECT_EQ(server.received, sent);
    EXPECT_EQ(server.lastAddress, "127.0.0.1");
    EXPECT_EQ(server.lastPosition, 1);
    const std::vector<Event> expected = {
        {Event::Joined, 1}, {Event::Data, 1}, {Event::Left, 1, UserClosed}};
    EXPECT_EQ(server.events, expected);
    EXPECT_EQ(server.UserCount(), 0);
}

TEST_F(NDKServerTest, ClientBeyondTheLimitIsClosedAtOnceUnreportedAndIdsAreNotReused) {
    server.m_nMaxUsers = 1;
    RawPeer first = Join();
    RawPeer second = RawPeer::Connect(server.Port());
    ASSERT_GE(second.Fd(), 0);
    // The far end sees its connection closed while the loop runs.
    ASSERT_TRUE(RunUntil([&] { return second.WaitClosed(0ms); }));

    ASSERT_TRUE(first.SendAll("still here"));
    ASSERT_TRUE(RunUntil([&] { return server.received == "still here"; }));
    first.Close();
    ASSERT_TRUE(RunUntil([&] { return server.Count(Event::Left) == 1; }));
    RawPeer third = Join();

    const std::vector<Event> expected = {
        {Event::Joined, 1}, {Event::Data, 1}, {Event::Left, 1, UserClosed}, {Event::Joined, 2}};
    EXPECT_EQ(server.events, expected);
}

TEST_F(NDKServerTest, StopServerDropsUsersSilentlyAndIdsContinueAfterRestart) {
    RawPeer a = Join();
    RawPeer b = Join();
    const unsigned port = server.Port();

    EXPECT_TRUE(server.StopServer());
    EXPECT_FALSE(server.IsRunning());
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(b.WaitClosed());
    EXPECT_TRUE(server.StopServer()) << "stopping a stopped server";

    ASSERT_TRUE(server.StartServer(static_cast<int>(port))) << "the same port again";
    RawPeer c = Join();
    const std::vector<Event> expected = {
        {Event::Joined, 1}, {Event::Joined, 2}, {Event::Joined, 3}};
    EXPECT_EQ(server.events, expected);
}

TEST_F(NDKServerTest, FailedBroadcastRemovesAndReportsTheUserAfterTheWalk) {
    EXPECT_TRUE(server.BroadcastBuffer(Message("nobody"))) << "no users, nothing to fail";
    RawPeer gone = Join();
    RawPeer stays = Join();
    const int goneSocket = server.UserSocketHandle(1);
    gone.Reset();
    // Wait until the reset has reached user 1's socket, without letting the loop see it.
    pollfd p{goneSocket, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    bool laterUserServedBeforeReport = false;
    server.whenLeft = [&] { laterUserServedBeforeReport = stays.HasData(); };

    EXPECT_FALSE(server.BroadcastBuffer(Message("ping")));
    EXPECT_EQ(server.events.back(), (Event{Event::Left, 1, UserSendFailed}));
    EXPECT_EQ(server.Count(Event::Left), 1u);
    EXPECT_TRUE(laterUserServedBeforeReport);
    EXPECT_EQ(server.UserCount(), 1);
    EXPECT_EQ(stays.Read(4), "ping");
}

TEST_F(NDKServerTest, StartServerRefusesWhatItCannotServe) {
    EXPECT_FALSE(server.StartServer(0)) << "already running";
    EXPECT_TRUE(server.IsRunning());
    server.StopServer();

    RawListener taken;
    struct Case {
        const char* name;
        int port;
    };
    const Case cases[] = {{"port in use", static_cast<int>(taken.Port())},
                          {"negative port", -1},
                          {"port beyond 65535", 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(server.StartServer(c.port));
        EXPECT_FALSE(server.IsRunning());
    }
}

}  // namespace

TEST_F(NDKServerTest, ListensOnIpv6AndIpv4Alike) {
    struct Case {
        bool ipv6;
        const char* address;
    };
    for (const Case c : {Case{true, "::1"}, Case{false, "127.0.0.1"}}) {
        SCOPED_TRACE(c.address);
        server.received.clear();
        const size_t before = server.Count(Event::Joined);
        RawPeer peer = RawPeer::Connect(server.Port(), c.ipv6);
        ASSERT_GE(peer.Fd(), 0);
        ASSERT_TRUE(RunUntil([&] { return server.Count(Event::Joined) > before; }));
        ASSERT_TRUE(peer.SendAll(c.address));
        ASSERT_TRUE(RunUntil([&] { return server.received == c.address; }));
        EXPECT_EQ(server.lastAddress, c.address);
    }
}
