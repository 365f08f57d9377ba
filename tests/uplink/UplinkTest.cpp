// The uplink against an in-process caster on loopback. The test thread is the window thread:
// it runs the epoll loop, owns the uplink and a status window that records every text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "platform/UniqueFd.h"
#include "tests/support/ScopedResolver.h"
#include "tests/support/TestCaster.h"
#include "uplink/CStaticReferenceStation_Client.h"
#include "uplink/WorkerThread.h"

using namespace std::chrono_literals;
using testsupport::TestCaster;

namespace {

// Also bounds TearDown's wait for worker threads.
constexpr auto kBound = 5s;  // every wait ends on its event long before
constexpr char kMount[] = "MP";
// The form the uplink sends first; kStandardLogin is the form it sends next when the caster
// refuses this one.
const std::string kHttpStyleLogin =
    "SOURCE pw /MP HTTP/1.1\r\nAuthorization: Basic dXNlcjpwdw==\r\n"  // base64("user:pw")
    "User-Agent: NTRIP Pelmora/2.0\r\nConnection: close\r\n\r\n";
const std::string kStandardLogin = "SOURCE pw /MP\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n";

// A listener whose one-place accept queue is already taken: further connects hang unanswered.
class BlackholeListener {
  public:
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. The filler's
    // connect takes the listener's only queue place and is never accepted. The uplink's own
    // connect therefore gets no answer, and only its time limit or a Close ends it.
    BlackholeListener() : m_listen(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        ::bind(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen.Get(), 0);
        ::getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_filler.Reset(::socket(AF_INET, SOCK_STREAM, 0));
        address = Loopback(m_port);
        ::connect(m_filler.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    int Port() const { return m_port; }

    // Port 0 asks the kernel for a free port; htonl and htons put address and port in network byte
    // order.
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

  private:
    // Both stay open for the object's life; closing either would end the hang the tests rely on.
    platform::UniqueFd m_listen, m_filler;
    int m_port = 0;
};

// A port that refuses: bound for the test's life, never listening.
class RefusingPort {
  public:
    // Binding keeps the port reserved for the test's life, and since the socket never listens, a
    // connect to it is refused at once.
    RefusingPort() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address = BlackholeListener::Loopback(0);
        socklen_t length = sizeof address;
        ::bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    int Port() const { return m_port; }

  private:
    platform::UniqueFd m_socket;
    int m_port = 0;
};

// A chunk of `size` bytes that names its sequence number in its first 4 bytes and fills
// the rest with a pattern of it, so a received stream shows any cut, reorder or mix-up.
std::string NumberedChunk(std::uint32_t seq, std::size_t size) {
    // For seq 7 and size 10241, bytes 0 to 3 hold 7 in host byte order and byte 4 is (7 * 31 + 4)
    // & 0xFF = 221. Later checks read the number back with the same memcpy.
    std::string chunk(size, '\0');
    std::memcpy(chunk.data(), &seq, sizeof seq);
    for (std::size_t i = sizeof seq; i < size; ++i)
        chunk[i] = static_cast<char>((seq * 31 + i) & 0xFF);
    return chunk;
}

// Shrinks the kernel send buffer so a large chunk is written in several parts; the kernel may
// store an adjusted value.
void SetSendBuffer(int socket, int bytes) {
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

}  // namespace

class UplinkTest : public ::testing::Test {
  protected:
    // Keeps every status text in arrival order; tests compare this list and count entries in it.
    void SetUp() override {
        status.OnMessage(WM_UPLINK_STATUS, [this](WPARAM w, LPARAM) -> LRESULT {
            texts.emplace_back(reinterpret_cast<const char*>(w));
            return 0;
        });
    }

    // Resets the uplink before waiting, because its threads only end once it is gone. Some tests
    // also call this at the end of each case, so one case's threads end before the next case's
    // caster is made.
    void TearDown() override {
        uplink.reset();
        // Detached workers end by themselves once their uplink is gone; none may linger.
        EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    // Replaces any earlier uplink, destroying it, and does not start the new one. The default host
    // is the one the text helpers below put in their texts.
    CStaticReferenceStation_Client& MakeUplink(int port, UplinkTimeouts timeouts = {},
                                               std::string host = "127.0.0.1") {
        uplink = std::make_unique<CStaticReferenceStation_Client>(&loop, timeouts);
        ServerInfo info;
        info.strServerIP = std::move(host);
        info.nServerPort = port;
        info.strUser = "user";
        info.strPassword = "pw";
        info.strMountpoint = kMount;
        uplink->SetServerInfo(info);
        uplink->m_hStatusWnd = status.GetSafeHwnd();
        uplink->m_nStatusMsg = WM_UPLINK_STATUS;
        return *uplink;
    }

    // Runs the epoll loop while waiting, so the uplink's status messages and other loop work are
    // handled; returns false once kBound passes.
    bool WaitFor(const std::function<bool()>& pred) { return loop.RunUntil(pred, kBound); }
    // Counts matching texts, so times = 2 waits for the same text to arrive a second time.
    bool WaitForText(const std::string& text, int times = 1) {
        return WaitFor([&] { return Count(text) >= times; });
    }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
    void Send(const std::string& bytes) {
        uplink->SendData(reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<int>(bytes.size()));
    }
    // Calls the reconnect handler directly instead of waiting for a timer, so a test can count
    // ticks exactly. The tests below expect the eleventh tick after a failure to start the next
    // attempt.
    void Tick(int times) {
        for (int i = 0; i < times; ++i) uplink->OnReconnectTimer();
    }

    // The texts, with this test's station and caster address.
    static std::string Connected(int port) {
        return "参考站MP连接NtripCaster服务器(127.0.0.1:" + std::to_string(port) + ")成功!";
    }
    static std::string ConnectFailed(int port, const std::string& host = "127.0.0.1") {
        return "参考站MP连接NtripCaster服务器(" + host + ":" + std::to_string(port) + ")失败!";
    }
    static std::string SendFailed(int port) {
        return "发送失败，断开参考站MP到NtripCaster服务器(127.0.0.1:" + std::to_string(port) +
               ")的连接!";
    }
    static std::string Refused(const std::string& answer) {
        return "参考站MP登录NtripCaster服务器被拒绝: " + answer + "!";
    }
    static inline const std::string kLinkUp = "参考站MP连接成功!";
    static inline const std::string kDisconnected = "参考站MP断开连接!";
    static inline const std::string kBufferFull = "参考站MP发送缓冲区已满，丢弃数据!";

    // Declared first so it is built first and destroyed last; status takes its address and must
    // come after it.
    platform::EpollLoop loop;
    platform::MessageTarget status{&loop};
    std::vector<std::string> texts;
    std::unique_ptr<CStaticReferenceStation_Client> uplink;  // destroyed before the loop
};

// Only the connection texts appear. The chunk sent before Start leaves no trace at the caster, and
// the whole session is one connection.
TEST_F(UplinkTest, LogsInFirstThenForwardsEveryChunkByteExact) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    auto& link = MakeUplink(caster.Port());
    Send("before the connection");  // dropped: not connected yet
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    EXPECT_EQ(texts, (std::vector<std::string>{Connected(caster.Port()), kLinkUp}));

    const std::string longChunk = NumberedChunk(7, 10241);
    Send("first");
    Send("");  // nothing to send, nothing to report
    Send(longChunk);
    Send("last");
    // The 10241-byte chunk arrives cut to 10240 bytes, so the caster must receive 5 + 10240 + 4 =
    // 10249 bytes.
    const std::string expected = "first" + longChunk.substr(0, 10240) + "last";
    ASSERT_TRUE(WaitFor([&] { return caster.DataSize(0) >= expected.size(); }));
    EXPECT_EQ(caster.Request(0), kHttpStyleLogin);
    EXPECT_EQ(caster.Data(0), expected);
    EXPECT_EQ(caster.Sessions(), 1u);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(texts.size(), 2u);
}

// An accepted answer keeps the connection open for data. A refusal, with or without a line end,
// shows the refusal text after the connection text, with no disconnect text and no immediate
// retry.
TEST_F(UplinkTest, CasterAnswerDecidesWhetherTheLoginStands) {
    struct Case {
        const char* answer;
        std::string refusal;  // empty: the login stands
    };
    const std::vector<Case> cases = {
        {"ICY 200 OK\r\n", ""},
        {"OK\r\n", ""},
        {"HTTP/1.1 200 OK\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\n", ""},
        {"ERROR - Bad Password\r\n", Refused("ERROR - Bad Password")},
        {"ERROR - Bad Password", Refused("ERROR - Bad Password")},  // then closed, no line end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        texts.clear();
        TestCaster caster(c.refusal.empty() ? TestCaster::Answer(c.answer)
                                            : TestCaster::Refuse(c.answer));
        auto& link = MakeUplink(caster.Port());
        ASSERT_TRUE(link.Start());
        if (c.refusal.empty()) {
            ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
            Send("data");
            ASSERT_TRUE(WaitFor([&] { return caster.DataSize(0) == 4; }));
            EXPECT_TRUE(link.IsConnected());
        } else {
            ASSERT_TRUE(WaitForText(c.refusal));
            EXPECT_FALSE(link.IsConnected());
            EXPECT_FALSE(link.IsConnecting());  // no immediate retry for a plain refusal
            EXPECT_EQ(texts.front(), Connected(caster.Port()));
            EXPECT_EQ(Count(kDisconnected), 0);
        }
        EXPECT_EQ(caster.Sessions(), 1u);
        // Ends this case's uplink and its threads before the next case builds a new caster.
        TearDown();
    }
}

// After a refused connect, ten ticks start nothing and the eleventh starts exactly one new
// attempt. The two texts in the end are the two failures, one per attempt.
TEST_F(UplinkTest, RefusedConnectionFailsOncePerAttempt) {
    RefusingPort port;
    auto& link = MakeUplink(port.Port());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitForText(ConnectFailed(port.Port())));
    ASSERT_TRUE(WaitFor([&] { return !link.IsConnecting(); }));
    Tick(10);
    EXPECT_FALSE(link.IsConnecting());
    Tick(1);
    EXPECT_TRUE(link.IsConnecting());
    ASSERT_TRUE(WaitForText(ConnectFailed(port.Port()), 2));
    EXPECT_EQ(texts.size(), 2u);
}

// A name that does not resolve produces no text at all. The socket handle also stays the same
// across the retry started on the eleventh tick.
TEST_F(UplinkTest, UnresolvableNameIsSilentAndKeepsItsSocket) {
    auto& link = MakeUplink(2101, {}, "no-such-caster.invalid");
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return !link.IsConnecting(); }));
    const SOCKET socket = link.m_hSocket;
    EXPECT_NE(socket, INVALID_SOCKET);
    Tick(11);
    EXPECT_TRUE(link.IsConnecting());
    ASSERT_TRUE(WaitFor([&] { return !link.IsConnecting(); }));
    EXPECT_EQ(link.m_hSocket, socket);
    EXPECT_TRUE(texts.empty());
}

// The disconnect text comes first, and ten ticks then start nothing. The eleventh tick reconnects
// and sends the first login form again in a second session.
TEST_F(UplinkTest, CasterClosingGivesDisconnectAndRetryAtTheEleventhTick) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    auto& link = MakeUplink(caster.Port());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    caster.CloseAll();
    ASSERT_TRUE(WaitForText(kDisconnected));
    EXPECT_FALSE(link.IsConnected());
    Tick(10);
    EXPECT_FALSE(link.IsConnecting());
    Tick(1);
    ASSERT_TRUE(WaitForText(Connected(caster.Port()), 2));
    // The uplink may see its connect complete before the caster's thread has accepted it.
    ASSERT_TRUE(WaitFor([&] { return caster.Sessions() == 2u; }));
    ASSERT_TRUE(WaitFor([&] { return caster.Request(1) == kHttpStyleLogin; }));
}

// A second Start while logged in opens a new session at once. The texts show two connection pairs
// and no disconnect text between them.
TEST_F(UplinkTest, StartWhileConnectedReconnectsWithoutAWord) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    auto& link = MakeUplink(caster.Port());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    ASSERT_TRUE(link.Start());
    EXPECT_TRUE(link.IsConnecting());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted() && caster.Sessions() == 2; }));
    EXPECT_EQ(texts, (std::vector<std::string>{Connected(caster.Port()), kLinkUp,
                                               Connected(caster.Port()), kLinkUp}));
}

// Casters that refuse the first form's words get the standard form at once, then the data.
TEST_F(UplinkTest, RefusedFormIsRetriedAtOnceInTheStandardForm) {
    struct Case {
        const char* name;
        TestCaster::Reply refusal;
    };
    const std::vector<Case> cases = {
        {"400 status line", {"HTTP/1.1 400 Bad Request\r\n\r\n", true, false}},
        {"no NTRIP source", {"Not authorized (no NTRIP source)\r\n", true, false}},
        {"silent close", {"", true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        TestCaster caster([&](const std::string& request) {
            // Only the first form contains " HTTP/1.1\r\n" (compare kHttpStyleLogin and
            // kStandardLogin), so the caster refuses that form and accepts the standard one.
            if (request.find(" HTTP/1.1\r\n") != std::string::npos) return c.refusal;
            return TestCaster::Reply{"ICY 200 OK\r\n", false, false};
        });
        auto& link = MakeUplink(caster.Port());
        ASSERT_TRUE(link.Start());
        ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted() && caster.Sessions() == 2; }));
        Send("data");
        ASSERT_TRUE(WaitFor([&] { return caster.DataSize(1) == 4; }));
        EXPECT_EQ(caster.Request(0), kHttpStyleLogin);
        EXPECT_EQ(caster.Request(1), kStandardLogin);
        EXPECT_EQ(caster.Data(1), "data");
        EXPECT_EQ(Count(Connected(caster.Port())), 2);
        EXPECT_EQ(texts.size(), 4u) << "only the two connections' texts";
        TearDown();
    }
}

// The first attempt uses two sessions, one per form. The retry on the eleventh tick uses only one
// more, in the standard form, so the uplink keeps the form that was last tried instead of starting
// over.
TEST_F(UplinkTest, CasterRefusingBothFormsShowsTheRefusalOncePerCheck) {
    const std::string answer = "HTTP/1.1 400 Bad Request";
    TestCaster caster(TestCaster::Refuse(answer + "\r\n"));
    auto& link = MakeUplink(caster.Port());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitForText(Refused(answer)));
    EXPECT_EQ(caster.Sessions(), 2u);
    EXPECT_FALSE(link.IsConnecting());
    Tick(11);
    ASSERT_TRUE(WaitForText(Refused(answer), 2));
    EXPECT_FALSE(link.IsConnecting());
    EXPECT_EQ(caster.Sessions(), 3u);
    EXPECT_EQ(caster.Request(2), kStandardLogin);
}

// Sends until 2 MiB (2u << 20) are queued in chunks of 1 to 10240 bytes; seq 1, for example, gives
// 1 + 7919 = 7920 bytes. Waiting for the queue to drop below 256 KiB before each send keeps the
// test away from the overflow path. It checks that partial socket writes lose or reorder nothing.
TEST_F(UplinkTest, SlowCasterReceivesEveryByteOfALongStreamInOrder) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"),
                      {.receiveBuffer = 4096, .readBytes = 1024, .readPause = 50us});
    auto& link = MakeUplink(caster.Port());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    SetSendBuffer(link.m_hSocket, 4096);  // so the socket takes only part of most chunks

    std::string expected;
    for (std::uint32_t seq = 0; expected.size() < (2u << 20); ++seq) {
        // Feed like an input would, without ever overflowing the queue.
        ASSERT_TRUE(WaitFor([&] { return link.QueuedBytes() < 256 * 1024; }));
        const std::string chunk = NumberedChunk(seq, 1 + (seq * 7919) % 10240);
        expected += chunk;
        Send(chunk);
    }
    ASSERT_TRUE(loop.RunUntil([&] { return caster.DataSize(0) >= expected.size(); }, 30s));
    EXPECT_TRUE(caster.Data(0) == expected) << "the received stream differs";
    EXPECT_EQ(link.DroppedBytes(), 0u);
    EXPECT_EQ(texts.size(), 2u);
}

// Sends 10240-byte chunks until the first drop, with at most 2000 chunks, then 20 more into the
// same overflow. The queue stays within 1 MiB, drops come only in whole chunks, and the
// full-buffer text appears once for the whole overflow.
TEST_F(UplinkTest, StalledCasterLosesOnlyTheOldestWholeChunks) {
    TestCaster caster(TestCaster::Stall("ICY 200 OK\r\n"), {.receiveBuffer = 4096});
    auto& link = MakeUplink(caster.Port());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    SetSendBuffer(link.m_hSocket, 4096);

    constexpr std::size_t kChunk = 10240;
    std::uint32_t sent = 0;
    while (link.DroppedBytes() == 0 && sent < 2000) Send(NumberedChunk(sent++, kChunk));
    ASSERT_GT(link.DroppedBytes(), 0u);
    for (int i = 0; i < 20; ++i) Send(NumberedChunk(sent++, kChunk));  // the same overflow
    EXPECT_LE(link.QueuedBytes(), std::size_t{1} << 20);
    EXPECT_EQ(link.DroppedBytes() % kChunk, 0u);
    EXPECT_EQ(Count(kBufferFull), 1);

    caster.ResumeReading();
    // For example, 130 chunks sent with 204800 bytes dropped gives 1331200 - 204800 = 1126400
    // bytes, which is 110 whole chunks.
    const std::uint64_t delivered = std::uint64_t{sent} * kChunk - link.DroppedBytes();
    ASSERT_TRUE(WaitFor([&] { return caster.DataSize(0) >= delivered; }));
    const std::string data = caster.Data(0);
    ASSERT_EQ(data.size(), delivered);
    std::int64_t previous = -1;
    for (std::size_t at = 0; at < data.size(); at += kChunk) {
        std::uint32_t seq = 0;
        std::memcpy(&seq, data.data() + at, sizeof seq);
        // Strictly rising numbers allow gaps where chunks were dropped but not a reorder; each
        // chunk is then matched byte for byte.
        ASSERT_GT(static_cast<std::int64_t>(seq), previous) << "out of order at " << at;
        ASSERT_EQ(data.compare(at, kChunk, NumberedChunk(seq, kChunk)), 0) << "cut chunk " << seq;
        previous = seq;
    }
    EXPECT_EQ(previous, static_cast<std::int64_t>(sent) - 1) << "the newest chunk must arrive";
    EXPECT_TRUE(link.IsConnected());
}

// Close returns at once while chunks are still queued behind a caster that is not reading. Once
// the caster reads again, every queued chunk still arrives, and no text is added.
TEST_F(UplinkTest, CloseStillDeliversWhatWasQueuedThenLetsTheConnectionGo) {
    TestCaster caster(TestCaster::Stall("ICY 200 OK\r\n"), {.receiveBuffer = 4096});
    auto& link = MakeUplink(caster.Port());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    SetSendBuffer(link.m_hSocket, 4096);
    std::string expected;
    for (std::uint32_t seq = 0; seq < 40; ++seq) {
        expected += NumberedChunk(seq, 5000);
        Send(NumberedChunk(seq, 5000));
    }
    ASSERT_GT(link.QueuedBytes(), 0u) << "the caster must still hold back some chunks";

    link.m_bAutoConnect = 0;
    link.Close();  // as Stop does: the window thread does not wait for the rest
    EXPECT_FALSE(link.IsConnected());
    caster.ResumeReading();
    ASSERT_TRUE(WaitFor([&] { return caster.DataSize(0) >= expected.size(); }));
    EXPECT_TRUE(caster.Data(0) == expected) << "the queued chunks must arrive whole and in order";
    EXPECT_TRUE(WaitFor([] { return uplink::WorkerThread::Running() == 0; }));
    EXPECT_EQ(texts.size(), 2u) << "closing reports nothing";
}

// With a 200 ms drain time against a 30 s stall time, the workers must be gone within the 5 s
// wait, with no text added.
TEST_F(UplinkTest, CloseGivesAStalledCasterOnlyTheDrainTime) {
    TestCaster caster(TestCaster::Stall("ICY 200 OK\r\n"), {.receiveBuffer = 4096});
    auto& link = MakeUplink(caster.Port(), {.connect = 15s, .sendStall = 30s, .drain = 200ms});
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    SetSendBuffer(link.m_hSocket, 4096);
    for (std::uint32_t seq = 0; seq < 40; ++seq) Send(NumberedChunk(seq, 5000));
    link.m_bAutoConnect = 0;
    link.Close();
    // The sender gives up after the drain time, long before the stall time, and says nothing.
    EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, 5s));
    EXPECT_EQ(texts.size(), 2u);
}

// The caster stops reading, and after the 300 ms stall time the send fails with one text. The
// queue is emptied and the connection dropped. The eleventh tick then reconnects with the first
// login form.
TEST_F(UplinkTest, CasterThatStopsReadingFailsTheSendAfterTheStallTime) {
    TestCaster caster(TestCaster::Stall("ICY 200 OK\r\n"), {.receiveBuffer = 4096});
    auto& link = MakeUplink(caster.Port(), {.connect = 15s, .sendStall = 300ms});
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    SetSendBuffer(link.m_hSocket, 4096);
    // Stops sending as soon as the connection is reported down, so no chunk is queued after the
    // failure.
    for (std::uint32_t seq = 0; seq < 200 && link.IsConnected(); ++seq) {
        Send(NumberedChunk(seq, 10240));
    }
    ASSERT_TRUE(WaitForText(SendFailed(caster.Port())));
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.QueuedBytes(), 0u);
    Tick(11);
    ASSERT_TRUE(WaitFor([&] { return caster.Sessions() == 2 && link.LoginAccepted(); }));
    EXPECT_EQ(caster.Request(1), kHttpStyleLogin);
    EXPECT_EQ(Count(SendFailed(caster.Port())), 1);
}

// Against the blackhole only the 300 ms connect limit ends the attempt, and it produces one
// failure text.
TEST_F(UplinkTest, ConnectGivesUpAfterItsTimeLimit) {
    BlackholeListener blackhole;
    auto& link = MakeUplink(blackhole.Port(), {.connect = 300ms, .sendStall = 30s});
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitForText(ConnectFailed(blackhole.Port())));
    EXPECT_FALSE(link.IsConnecting());
    EXPECT_EQ(texts.size(), 1u);
}

// Clearing m_bAutoConnect before Close is how Stop is done here. The pending connect still ends
// with its failure text, and 22 ticks start no new attempt.
TEST_F(UplinkTest, StopWhileConnectingEndsWithTheFailureTextAndNoRetry) {
    BlackholeListener blackhole;
    auto& link = MakeUplink(blackhole.Port());  // the 15 s limit never comes into play
    ASSERT_TRUE(link.Start());
    link.m_bAutoConnect = 0;  // Stop, as the dialog does it
    link.Close();
    ASSERT_TRUE(WaitForText(ConnectFailed(blackhole.Port())));
    EXPECT_FALSE(link.IsConnecting());
    Tick(22);
    EXPECT_FALSE(link.IsConnecting());
    EXPECT_EQ(texts.size(), 1u);
}

// The window thread deletes the uplink at any moment; its threads must end by themselves
// (TearDown checks that) without touching it. Run under both sanitizers.
TEST_F(UplinkTest, DeletingTheUplinkWhileItsThreadsRunIsClean) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        std::function<int()> target;  // the caster port, made ready for the case
        std::function<void()> drive;  // brings the uplink into the state to delete it in
    };
    BlackholeListener blackhole;
    TestCaster stalled(TestCaster::Stall("ICY 200 OK\r\n"), {.receiveBuffer = 4096});
    TestCaster answering(TestCaster::Answer("ICY 200 OK\r\n"));
    // Each case either leaves a worker blocked in a connect, catches one just started, or leaves
    // one blocked in a send with chunks queued.
    const std::vector<Case> cases = {
        {"connect blocked", [&] { return blackhole.Port(); }, [] {}},
        {"connect just started", [&] { return answering.Port(); }, [] {}},
        {"send blocked with a full queue", [&] { return stalled.Port(); },
         [&] {
             ASSERT_TRUE(WaitFor([&] { return uplink->LoginAccepted(); }));
             SetSendBuffer(uplink->m_hSocket, 4096);
             for (std::uint32_t seq = 0; seq < 300; ++seq) Send(NumberedChunk(seq, 10240));
             EXPECT_GT(uplink->QueuedBytes(), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting closes, and a close lets queued chunks drain for a while: keep that short.
        auto& link = MakeUplink(c.target(), {.connect = 15s, .sendStall = 30s, .drain = 500ms});
        ASSERT_TRUE(link.Start());
        c.drive();
        // Makes sure a worker is really running at the moment of deletion; otherwise the case
        // would prove nothing.
        EXPECT_GT(uplink::WorkerThread::Running(), 0);
        const auto before = Clock::now();
        uplink.reset();
        EXPECT_LT(Clock::now() - before, 1s) << "deleting must not wait for the threads";
        TearDown();
    }
}

// The caster listens on IPv6 only. A literal address is shown in brackets, and a name is shown
// with the bracketed address actually used after it. Each case's connection is a new session on
// the same caster, counted by session.
TEST_F(UplinkTest, ReachesAnIpv6CasterByAddressOrNameAndNamesTheAddressUsed) {
    testsupport::ScopedResolver resolver;
    resolver.Set("caster.test", {"::1"});
    resolver.Set("dual.test", {"127.0.0.1", "::1"});  // nothing on IPv4: refused, then IPv6
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"), {.ipv6 = true});
    struct Case {
        const char* host;
        const char* named;
    };
    const Case cases[] = {{"::1", "[::1]"},
                          {"[::1]", "[::1]"},
                          {"caster.test", "caster.test[::1]"},
                          {"dual.test", "dual.test[::1]"}};
    std::size_t session = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        texts.clear();
        auto& link = MakeUplink(caster.Port(), {}, c.host);
        ASSERT_TRUE(link.Start());
        ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
        EXPECT_EQ(texts.front(), "参考站MP连接NtripCaster服务器(" + std::string(c.named) + ":" +
                                     std::to_string(caster.Port()) + ")成功!");
        Send(c.host);
        ASSERT_TRUE(WaitFor([&] { return caster.DataSize(session) >= std::strlen(c.host); }));
        EXPECT_EQ(caster.Data(session), c.host);
        // Ends this case's connection; the next MakeUplink replaces the uplink.
        link.Close();
        ++session;
    }
}

// The second caster listens on IPv6 at the same port number. The reconnect on the eleventh tick
// resolves the name again and reaches the new address, while the old caster keeps only the early
// data.
TEST_F(UplinkTest, CasterWhoseNameMovesToIpv6IsReachedAtTheNextReconnect) {
    testsupport::ScopedResolver resolver;
    TestCaster before(TestCaster::Answer("ICY 200 OK\r\n"));
    TestCaster after(TestCaster::Answer("ICY 200 OK\r\n"), {.ipv6 = true, .port = before.Port()});
    resolver.Set("caster.test", {"127.0.0.1"});
    auto& link = MakeUplink(before.Port(), {}, "caster.test");
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    const std::string early = NumberedChunk(1, 3000);
    Send(early);
    ASSERT_TRUE(WaitFor([&] { return before.DataSize(0) >= early.size(); }));

    // The name now has only an IPv6 address; the old caster goes away.
    resolver.Set("caster.test", {"::1"});
    before.CloseAll();
    ASSERT_TRUE(WaitForText(kDisconnected));
    Tick(11);
    ASSERT_TRUE(WaitForText("参考站MP连接NtripCaster服务器(caster.test[::1]:" +
                            std::to_string(before.Port()) + ")成功!"));
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    const std::string late = NumberedChunk(2, 5000);
    Send(late);
    ASSERT_TRUE(WaitFor([&] { return after.DataSize(0) >= late.size(); }));
    EXPECT_TRUE(before.Data(0) == early);
    EXPECT_TRUE(after.Data(0) == late);
    EXPECT_EQ(before.Sessions(), 1u);
    EXPECT_EQ(after.Request(0), kHttpStyleLogin);
}

// The injected clock lets the test set frame ages exactly. Missing or stale frames keep the uplink
// waiting with no session even after eleven ticks. At 29 s without a frame it stays logged in, and
// at 30 s it logs out. After that, a chunk sent with a fresh frame starts the login without a
// tick.
TEST_F(UplinkTest, WaitForRtcmConnectsOnlyAfterARecentFrameAndIdleLogoutLogsOut) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    auto& link = MakeUplink(caster.Port());
    // Starts an hour past the clock's zero so subtracting frame ages such as 11 s keeps a valid
    // time point.
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    std::optional<std::chrono::steady_clock::time_point> lastFrame;
    link.SetClock([&] { return now; });
    link.SetCorrectionsGate(
        {.waitForRtcm = true, .idleLogout = 30s, .lastFrame = [&] { return lastFrame; }});
    ASSERT_TRUE(link.Start());
    struct Step {
        const char* name;
        std::optional<std::chrono::seconds> frameAge;  // of the last frame; none: no frame yet
    };
    const Step before[] = {
        {"NMEA or noise only: no frame at all", std::nullopt},
        {"a frame older than 10 s", 11s},
    };
    for (const Step& step : before) {
        SCOPED_TRACE(step.name);
        lastFrame.reset();
        if (step.frameAge) lastFrame = now - *step.frameAge;
        Send("$GPGGA,noise\r\n");
        Tick(11);
        EXPECT_TRUE(link.IsAwaitingData());
        EXPECT_FALSE(link.IsConnecting());
    }
    EXPECT_EQ(caster.Sessions(), 0u);
    // The first valid frame is enough, whether a chunk or the tick notices it.
    lastFrame = now;
    Tick(1);
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    Send("stream");
    ASSERT_TRUE(WaitFor([&] { return caster.Data(0) == "stream"; }));

    // No frame for IdleLogout: the uplink logs out and waits for corrections again.
    now += 29s;
    Tick(1);
    EXPECT_TRUE(link.LoginAccepted());
    now += 1s;
    Tick(1);
    EXPECT_FALSE(link.IsConnected());
    EXPECT_TRUE(link.IsAwaitingData());
    EXPECT_EQ(texts.back(), kDisconnected);
    Tick(11);
    EXPECT_FALSE(link.IsConnecting());
    lastFrame = now;
    Send("missed");
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    EXPECT_EQ(caster.Sessions(), 2u);
}

// With a 120 s switch time, the failures at 0, 55 and 110 s keep the first caster. The failure at
// 165 s switches to the backup with one text. With a 600 s return time, the first caster is left
// alone at 599 s and tried at 600 s. It is then kept, and the backup receives nothing twice.
TEST_F(UplinkTest, BackupTakesOverAfterFailoverAfterAndHandsBackToTheFirstCaster) {
    std::optional<RefusingPort> gone;
    gone.emplace();
    // Read before the port is released, so the returning caster can take the same number.
    const int firstPort = gone->Port();
    TestCaster backup(TestCaster::Answer("ICY 200 OK\r\n"));
    auto& link = MakeUplink(firstPort);
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    link.SetClock([&] { return now; });
    ServerInfo backupInfo = link.m_ServerInfo;
    backupInfo.nServerPort = backup.Port();
    link.SetBackups({backupInfo}, 120s, 600s);
    ASSERT_TRUE(link.Start());
    // Failing since the first attempt: 0 s, 55 s, 110 s, then at 165 s the backup.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(WaitForText(ConnectFailed(firstPort), attempt));
        ASSERT_TRUE(WaitFor([&] { return !link.IsConnecting(); }));
        if (attempt < 4) {
            EXPECT_EQ(link.CasterInUse(), 0u);
            now += 55s;
            Tick(11);
        }
    }
    EXPECT_EQ(link.CasterInUse(), 1u);
    EXPECT_EQ(texts.back(),
              "参考站MP改用NtripCaster服务器(127.0.0.1:" + std::to_string(backup.Port()) + ")!");
    Tick(1);  // the next tick tries the backup
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted(); }));
    Send("to the backup");
    ASSERT_TRUE(WaitFor([&] { return backup.Data(0) == "to the backup"; }));

    // The first caster is back; it is tried every 600 s and kept once it takes the login.
    gone.reset();  // frees the first caster's port for it
    TestCaster first(TestCaster::Answer("ICY 200 OK\r\n"), {.port = firstPort});
    now += 599s;
    Tick(1);
    EXPECT_TRUE(link.LoginAccepted());
    EXPECT_EQ(first.Sessions(), 0u);
    now += 1s;
    Tick(1);
    ASSERT_TRUE(WaitFor([&] { return link.LoginAccepted() && link.CasterInUse() == 0u; }));
    Send("to the first");
    ASSERT_TRUE(WaitFor([&] { return first.Data(0) == "to the first"; }));
    EXPECT_EQ(backup.Data(0), "to the backup") << "no byte doubled on the backup";
    EXPECT_EQ(backup.Sessions(), 1u);
}

// An address no connection can go to says why; a refused one keeps the usual line (above).
TEST_F(UplinkTest, AddressThatCannotBeUsedAtAllGivesTheFailureLineWithTheReason) {
    struct Case {
        const char* host;
        const char* shown;
        const char* reason;
    };
    const Case cases[] = {
        {"255.255.255.255", "255.255.255.255", "网络不可达"},
        {"fe80::1", "[fe80::1]", "该地址不能用于连接"},  // link-local without its interface
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        texts.clear();
        auto& link = MakeUplink(2101, {}, c.host);
        ASSERT_TRUE(link.Start());
        ASSERT_TRUE(WaitFor([&] { return !link.IsConnecting(); }));
        EXPECT_EQ(texts, (std::vector<std::string>{std::string("参考站MP连接NtripCaster服务器(") +
                                                   c.shown + ":2101)失败: " + c.reason + "!"}));
        // Ends this case's uplink before the next case makes its own.
        uplink.reset();
    }
}
