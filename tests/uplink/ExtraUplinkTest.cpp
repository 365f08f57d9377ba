// An extra output against in-process casters on loopback, on a clock the test moves. The
// test thread is the home thread: it runs the epoll loop and owns the output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "tests/support/TestCaster.h"
#include "uplink/ExtraUplink.h"
#include "uplink/WorkerThread.h"

using namespace std::chrono_literals;
using testsupport::TestCaster;
using uplink::ExtraUplink;
using uplink::UploadProtocol;

namespace {

constexpr auto kBound = 5s;
const std::string kCredentials = "Ym9iOnB3";  // base64("bob:pw"), RFC 4648
const std::string kNtrip1Login = "SOURCE pw /MNT2\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n";

std::string Ntrip2Login(int port) {
    return "POST /MNT2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nNtrip-Version: Ntrip/2.0\r\nAuthorization: Basic " + kCredentials +
           "\r\nUser-Agent: NTRIP Pelmora/2.0\r\nConnection: close\r\n"
           "Transfer-Encoding: chunked\r\n\r\n";
}

class ExtraUplinkTest : public ::testing::Test {
  protected:
    void TearDown() override {
        output.reset();
        EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    ExtraUplink& Make(int port, UploadProtocol protocol, std::string password = "pw",
                      std::string host = "127.0.0.1") {
        ServerInfo info;
        info.strServerIP = std::move(host);
        info.nServerPort = port;
        info.strUser = "bob";
        info.strPassword = std::move(password);
        info.strMountpoint = "MNT2";
        output = std::make_unique<ExtraUplink>(loop, info, protocol, UplinkTimeouts{},
                                               [this] { return now; });
        output->SetTextSink([this](const std::string& text) { texts.push_back(text); });
        return *output;
    }

    bool WaitFor(const std::function<bool()>& pred) { return loop.RunUntil(pred, kBound); }
    void Send(const std::string& bytes) {
        output->Send(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    }
    // The first chunk of a run starts the login and is not sent itself.
    bool LogIn() {
        Send("nothing yet");
        return WaitFor([&] { return output->IsLoggedIn(); });
    }
    ExtraUplink::State State() const { return output->GetStatus().state; }

    platform::EpollLoop loop;
    std::chrono::steady_clock::time_point now{};
    std::vector<std::string> texts;
    std::unique_ptr<ExtraUplink> output;
};

TEST_F(ExtraUplinkTest, StreamsEveryChunkByteExactInItsProtocol) {
    struct Case {
        const char* name;
        UploadProtocol protocol;
        TestCaster::Policy policy;
        bool chunked;
    };
    const std::vector<Case> cases = {
        {"first version", UploadProtocol::kNtrip1, TestCaster::Answer("ICY 200 OK\r\n"), false},
        {"second version", UploadProtocol::kNtrip2, TestCaster::Ntrip2(kCredentials), true},
    };
    const std::vector<std::string> chunks = {"A", std::string("\xD3\x00\x13\r\n", 5),
                                             std::string(25000, 'z'), "last"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCaster caster(c.policy);
        ExtraUplink& link = Make(caster.Port(), c.protocol);
        link.Start();
        ASSERT_TRUE(LogIn());
        std::string expected;
        for (const std::string& chunk : chunks) {
            Send(chunk);
            expected += chunk;
        }
        ASSERT_TRUE(WaitFor([&] { return caster.DataSize(0) >= expected.size(); }));
        EXPECT_TRUE(caster.Data(0) == expected) << "the caster got other bytes";
        const std::string login = c.chunked ? Ntrip2Login(caster.Port()) : kNtrip1Login;
        EXPECT_EQ(caster.Request(0), login);
        if (c.chunked) {
            // A long chunk goes as pieces the queue takes whole, each a chunk of its own.
            const std::string raw = caster.RawData(0);
            EXPECT_TRUE(raw.starts_with("1\r\nA\r\n5\r\n\xD3\x00\x13\r\n\r\n27F8\r\n"))
                << raw.substr(0, 40);
            EXPECT_FALSE(caster.FramingBroken(0));
        }
        EXPECT_TRUE(
            WaitFor([&] { return link.GetStatus().sentBytes == caster.RawData(0).size(); }));
        link.Stop();
        if (c.chunked) {
            EXPECT_TRUE(WaitFor([&] { return caster.StreamEnded(0); }));
        }
        EXPECT_EQ(State(), ExtraUplink::State::kStopped);
        output.reset();
    }
}

TEST_F(ExtraUplinkTest, LogsInOnlyOnceTheRunHasBytesToGive) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    ExtraUplink& link = Make(caster.Port(), UploadProtocol::kNtrip1);
    Send("before the run");  // no run: nothing happens
    link.Start();
    for (int i = 0; i < 3; ++i) {
        now += 10min;
        link.OnTick();
    }
    EXPECT_EQ(State(), ExtraUplink::State::kAwaitingData);
    EXPECT_EQ(uplink::WorkerThread::Running(), 0) << "no connect attempt without data";
    EXPECT_TRUE(texts.empty());

    ASSERT_TRUE(LogIn());
    EXPECT_EQ(caster.Sessions(), 1u);
    EXPECT_EQ(texts, (std::vector<std::string>{"参考站MNT2连接NtripCaster服务器(127.0.0.1:" +
                                                   std::to_string(caster.Port()) + ")成功!",
                                               "参考站MNT2登录NtripCaster服务器成功!"}));
}

TEST_F(ExtraUplinkTest, RefusedLoginWaits55SecondsDoublingTo15MinutesAndStartsAfreshOnceItStands) {
    std::atomic<bool> accept{false};
    TestCaster caster([&](const std::string& request) {
        if (accept) return TestCaster::Ntrip2(kCredentials)(request);
        return TestCaster::Reply{
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic "
            "realm=\"/MNT2\" Ym9iOnB3\r\n\r\n",
            true};
    });
    ExtraUplink& link = Make(caster.Port(), UploadProtocol::kNtrip2);
    link.Start();
    Send("first bytes");
    const std::string refusal = "参考站MNT2登录NtripCaster服务器被拒绝: HTTP/1.1 401 Unauthorized!";

    // The waits after each refusal, in seconds: 55 doubling, capped at 15 minutes.
    const std::vector<int> waits = {55, 110, 220, 440, 880, 900, 900};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE("refusal " + std::to_string(i + 1));
        ASSERT_TRUE(WaitFor([&] { return State() == ExtraUplink::State::kWaiting; }));
        const ExtraUplink::Status status = link.GetStatus();
        EXPECT_EQ(status.lastFailure, ExtraUplink::Failure::kRefused);
        EXPECT_EQ(status.retryIn, std::chrono::seconds(waits[i]));
        EXPECT_EQ(status.lastText, refusal);
        now += std::chrono::seconds(waits[i]) - 1s;
        link.OnTick();
        EXPECT_EQ(State(), ExtraUplink::State::kWaiting) << "too early";
        EXPECT_EQ(caster.Sessions(), i + 1);
        if (i + 1 == waits.size()) accept = true;
        now += 1s;
        link.OnTick();
        EXPECT_EQ(State(), ExtraUplink::State::kConnecting);
        ASSERT_TRUE(WaitFor([&] { return caster.Sessions() == i + 2; }));
        ASSERT_TRUE(WaitFor([&] {
            return State() != ExtraUplink::State::kConnecting &&
                   State() != ExtraUplink::State::kLoggingIn;
        }));
    }
    EXPECT_TRUE(link.IsLoggedIn());
    EXPECT_EQ(link.Logins(), 1u) << "a refused attempt is no login";

    // A login that stood: the caster's next refusal waits 55 s again, and a lost link 55 s.
    accept = false;
    caster.CloseAll();
    ASSERT_TRUE(WaitFor([&] { return State() == ExtraUplink::State::kWaiting; }));
    EXPECT_EQ(link.GetStatus().lastFailure, ExtraUplink::Failure::kLost);
    EXPECT_EQ(link.GetStatus().retryIn, 55s);
    now += 55s;
    link.OnTick();
    ASSERT_TRUE(WaitFor([&] {
        return State() == ExtraUplink::State::kWaiting &&
               link.GetStatus().lastFailure == ExtraUplink::Failure::kRefused;
    }));
    EXPECT_EQ(link.GetStatus().retryIn, 55s);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), refusal), static_cast<long>(waits.size() + 1));

    // The next login after the lost link is this run's first reconnect; a new run counts anew.
    accept = true;
    now += 55s;
    link.OnTick();
    ASSERT_TRUE(WaitFor([&] { return link.IsLoggedIn(); }));
    EXPECT_EQ(link.Logins(), 2u);
    link.Stop();
    link.Start();
    EXPECT_EQ(link.Logins(), 0u);
}

TEST_F(ExtraUplinkTest, RefusalWaitOutlivesAStopAndAStart) {
    TestCaster caster(TestCaster::Refuse("ERROR - Bad Password\r\n"));
    ExtraUplink& link = Make(caster.Port(), UploadProtocol::kNtrip1);
    link.Start();
    Send("first bytes");
    ASSERT_TRUE(WaitFor([&] { return State() == ExtraUplink::State::kWaiting; }));
    EXPECT_EQ(link.GetStatus().lastText,
              "参考站MNT2登录NtripCaster服务器被拒绝: ERROR - Bad Password!");
    link.Stop();
    link.Start();
    Send("more bytes");
    EXPECT_EQ(State(), ExtraUplink::State::kWaiting) << "a restart must not hammer the caster";
    now += 55s;
    link.OnTick();
    ASSERT_TRUE(WaitFor([&] { return caster.Sessions() == 2; }));
}

TEST_F(ExtraUplinkTest, UnreachableCasterIsTriedAgainAfter55Seconds) {
    int port = 0;
    {
        TestCaster gone(TestCaster::Answer("ICY 200 OK\r\n"));
        port = gone.Port();
    }
    ExtraUplink& link = Make(port, UploadProtocol::kNtrip2);
    link.Start();
    Send("first bytes");
    ASSERT_TRUE(WaitFor([&] { return State() == ExtraUplink::State::kWaiting; }));
    const ExtraUplink::Status status = link.GetStatus();
    EXPECT_EQ(status.lastFailure, ExtraUplink::Failure::kUnreachable);
    EXPECT_EQ(status.retryIn, 55s);
    EXPECT_EQ(status.lastText,
              "参考站MNT2连接NtripCaster服务器(127.0.0.1:" + std::to_string(port) + ")失败!");
}

}  // namespace

TEST_F(ExtraUplinkTest, ReachesAnIpv6CasterAndNamesItInBrackets) {
    TestCaster caster(TestCaster::Ntrip2(kCredentials), {.ipv6 = true});
    for (const char* host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        texts.clear();
        ExtraUplink& link = Make(caster.Port(), UploadProtocol::kNtrip2, "pw", host);
        EXPECT_EQ(link.Name(), "MNT2@[::1]:" + std::to_string(caster.Port()));
        link.Start();
        ASSERT_TRUE(LogIn());
        EXPECT_EQ(texts.front(), "参考站MNT2连接NtripCaster服务器([::1]:" +
                                     std::to_string(caster.Port()) + ")成功!");
        Send("over IPv6");
        ASSERT_TRUE(WaitFor([&] { return caster.Data(caster.Sessions() - 1) == "over IPv6"; }));
        // The Host field brackets the address, as HTTP wants it before a port.
        EXPECT_TRUE(caster.Request(caster.Sessions() - 1)
                        .starts_with("POST /MNT2 HTTP/1.1\r\nHost: [::1]:" +
                                     std::to_string(caster.Port()) + "\r\n"));
        link.Stop();
        output.reset();
    }
}

TEST_F(ExtraUplinkTest, WaitForRtcmLogsInOnlyAfterARecentFrameAndIdleLogoutLogsOut) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    ExtraUplink& link = Make(caster.Port(), UploadProtocol::kNtrip1);
    std::optional<std::chrono::steady_clock::time_point> lastFrame;
    link.SetCorrectionsGate({.waitForRtcm = true,
                             .idleLogout = std::chrono::seconds(30),
                             .lastFrame = [&] { return lastFrame; }});
    link.Start();
    struct Step {
        const char* name;
        std::optional<std::chrono::seconds> frameAge;  // of the last frame; none: no frame yet
        bool logsIn;
    };
    const Step before[] = {
        {"NMEA or noise only: no frame at all", std::nullopt, false},
        {"a frame older than 10 s", std::chrono::seconds(11), false},
    };
    for (const Step& step : before) {
        SCOPED_TRACE(step.name);
        lastFrame.reset();
        if (step.frameAge) lastFrame = now - *step.frameAge;
        Send("$GPGGA,noise\r\n");
        link.OnTick();
        EXPECT_EQ(State(), ExtraUplink::State::kAwaitingData);
    }
    // The first valid frame is enough, whether a chunk or the tick notices it.
    lastFrame = now;
    link.OnTick();
    ASSERT_TRUE(WaitFor([&] { return link.IsLoggedIn(); }));
    Send("stream");
    ASSERT_TRUE(WaitFor([&] { return caster.Data(0) == "stream"; }));

    // No frame for IdleLogout: the output logs out and waits for corrections again.
    now += std::chrono::seconds(29);
    link.OnTick();
    EXPECT_TRUE(link.IsLoggedIn());
    now += std::chrono::seconds(1);
    link.OnTick();
    EXPECT_EQ(State(), ExtraUplink::State::kAwaitingData);
    EXPECT_EQ(texts.back(), "参考站MNT2断开连接!");
    lastFrame = now;
    Send("again");
    ASSERT_TRUE(WaitFor([&] { return link.IsLoggedIn(); }));
    EXPECT_EQ(caster.Sessions(), 2u);
}

TEST_F(ExtraUplinkTest, BackupTakesOverAfterFailoverAfterAndHandsBackToTheFirstCaster) {
    int port = 0;
    {
        TestCaster gone(TestCaster::Answer("ICY 200 OK\r\n"));
        port = gone.Port();
    }
    TestCaster backup(TestCaster::Answer("ICY 200 OK\r\n"));
    ExtraUplink& link = Make(port, UploadProtocol::kNtrip1);
    ServerInfo backupInfo = link.Info();
    backupInfo.nServerPort = backup.Port();
    link.SetBackups({{backupInfo, UploadProtocol::kNtrip1}}, 120s, 600s);
    link.Start();
    Send("first bytes");
    // Failing since the first attempt: 0 s, 55 s, 110 s, then at 165 s the backup.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(WaitFor([&] { return State() == ExtraUplink::State::kWaiting; }));
        EXPECT_EQ(link.Info().nServerPort, port);
        now += 55s;
        link.OnTick();
    }
    ASSERT_TRUE(WaitFor([&] { return State() == ExtraUplink::State::kWaiting; }));
    EXPECT_EQ(texts.back(),
              "参考站MNT2改用NtripCaster服务器(127.0.0.1:" + std::to_string(backup.Port()) + ")!");
    link.OnTick();
    ASSERT_TRUE(WaitFor([&] { return link.IsLoggedIn(); }));
    Send("to the backup");
    ASSERT_TRUE(WaitFor([&] { return backup.Data(0) == "to the backup"; }));

    // The first caster is back; it is tried every 600 s and kept once it takes the login.
    TestCaster first(TestCaster::Answer("ICY 200 OK\r\n"), {.port = port});
    now += 599s;
    link.OnTick();
    EXPECT_TRUE(link.IsLoggedIn());
    EXPECT_EQ(first.Sessions(), 0u);
    now += 1s;
    link.OnTick();
    ASSERT_TRUE(WaitFor([&] { return link.IsLoggedIn() && link.Info().nServerPort == port; }));
    Send("to the first");
    ASSERT_TRUE(WaitFor([&] { return first.Data(0) == "to the first"; }));
    EXPECT_EQ(backup.Data(0), "to the backup") << "no byte doubled on the backup";
    EXPECT_EQ(backup.Sessions(), 1u);
}

TEST_F(ExtraUplinkTest, AddressThatCannotBeUsedAtAllGivesTheFailureLineWithTheReason) {
    ExtraUplink& link = Make(2101, UploadProtocol::kNtrip1, "pw", "255.255.255.255");
    link.Start();
    Send("first bytes");
    ASSERT_TRUE(WaitFor([&] { return State() == ExtraUplink::State::kWaiting; }));
    EXPECT_EQ(link.GetStatus().lastText,
              "参考站MNT2连接NtripCaster服务器(255.255.255.255:2101)失败: 网络不可达!");
}
