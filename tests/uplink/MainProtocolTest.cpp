// The main uplink's protocol choice against an in-process caster on loopback: a chosen
// protocol version logs in only its own way, never switches form after a refusal, and the
// second version carries the stream in HTTP chunks. (The default, "auto", is today's login
// and its fallback: UplinkTest.cpp.) The test thread is the window thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "tests/support/TestCaster.h"
#include "uplink/CStaticReferenceStation_Client.h"
#include "uplink/WorkerThread.h"

namespace {

using namespace std::chrono_literals;
using testsupport::TestCaster;
using uplink::MainProtocol;

constexpr auto kBound = 5s;
const std::string kCredentials = "dXNlcjpwdw==";  // base64("user:pw")
const std::string kStandardLogin = "SOURCE pw /MP\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n";

std::string Ntrip2Login(int port) {
    return "POST /MP HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nNtrip-Version: Ntrip/2.0\r\nAuthorization: Basic " + kCredentials +
           "\r\nUser-Agent: NTRIP Pelmora/2.0\r\nConnection: close\r\n"
           "Transfer-Encoding: chunked\r\n\r\n";
}

class MainProtocolTest : public ::testing::Test {
  protected:
    MainProtocolTest() {
        status.OnMessage(WM_UPLINK_STATUS, [this](WPARAM w, LPARAM) -> LRESULT {
            texts.emplace_back(reinterpret_cast<const char*>(w));
            return 0;
        });
    }
    ~MainProtocolTest() override {
        uplink.reset();
        EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    CStaticReferenceStation_Client& Start(int port, MainProtocol protocol) {
        uplink = std::make_unique<CStaticReferenceStation_Client>(&loop);
        ServerInfo info;
        info.strServerIP = "127.0.0.1";
        info.nServerPort = port;
        info.strUser = "user";
        info.strPassword = "pw";
        info.strMountpoint = "MP";
        uplink->SetServerInfo(info);
        uplink->SetProtocol(protocol);
        uplink->m_hStatusWnd = status.GetSafeHwnd();
        uplink->m_nStatusMsg = WM_UPLINK_STATUS;
        uplink->Start();
        return *uplink;
    }
    void Send(const std::string& bytes) {
        uplink->SendData(reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<int>(bytes.size()));
    }
    bool WaitForText(const std::string& text) {
        return loop.RunUntil(
            [&] { return std::find(texts.begin(), texts.end(), text) != texts.end(); }, kBound);
    }

    platform::EpollLoop loop;
    platform::MessageTarget status;
    std::vector<std::string> texts;
    std::unique_ptr<CStaticReferenceStation_Client> uplink;
};

TEST_F(MainProtocolTest, ChosenVersionLogsInItsOwnWayAndCarriesTheStreamByteExact) {
    struct Case {
        const char* name;
        MainProtocol protocol;
        TestCaster::Policy policy;
        bool chunked;
    };
    const std::vector<Case> cases = {
        {"first version", MainProtocol::kNtrip1, TestCaster::Answer("ICY 200 OK\r\n"), false},
        {"second version", MainProtocol::kNtrip2, TestCaster::Ntrip2(kCredentials), true},
    };
    // A chunk longer than the uplink takes at once is cut at 10240 bytes, as it always was.
    const std::vector<std::string> chunks = {"A", std::string("\xD3\x00\x13\r\n", 5),
                                             std::string(12000, 'z'), "last"};
    const std::string expected = "A" + chunks[1] + std::string(10240, 'z') + "last";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCaster caster(c.policy);
        CStaticReferenceStation_Client& link = Start(caster.Port(), c.protocol);
        ASSERT_TRUE(loop.RunUntil([&] { return link.LoginAccepted(); }, kBound));
        for (const std::string& chunk : chunks) Send(chunk);
        ASSERT_TRUE(loop.RunUntil([&] { return caster.DataSize(0) >= expected.size(); }, kBound));
        EXPECT_TRUE(caster.Data(0) == expected) << "the caster got other bytes";
        EXPECT_EQ(caster.Request(0), c.chunked ? Ntrip2Login(caster.Port()) : kStandardLogin);
        if (c.chunked) {
            // Each piece the queue takes whole is a chunk of its own.
            EXPECT_TRUE(
                caster.RawData(0).starts_with("1\r\nA\r\n5\r\n\xD3\x00\x13\r\n\r\n27F8\r\n"));
            link.Close();
            EXPECT_TRUE(loop.RunUntil([&] { return caster.StreamEnded(0); }, kBound))
                << "the body ends with its last chunk";
            EXPECT_FALSE(caster.FramingBroken(0));
        }
        uplink.reset();
    }
}

TEST_F(MainProtocolTest, ChosenVersionNeverFallsBackToAnotherForm) {
    struct Case {
        const char* name;
        MainProtocol protocol;
        TestCaster::Policy policy;
        const char* text;
    };
    // Each of these would make "auto" try the standard form at once, without a word.
    const std::vector<Case> cases = {
        {"first version, 400", MainProtocol::kNtrip1,
         TestCaster::Refuse("HTTP/1.1 400 Bad Request\r\n\r\n"),
         "参考站MP登录NtripCaster服务器被拒绝: HTTP/1.1 400 Bad Request!"},
        {"first version, closed unanswered", MainProtocol::kNtrip1, TestCaster::Refuse(""),
         "参考站MP断开连接!"},
        {"second version, 401", MainProtocol::kNtrip2, TestCaster::Ntrip2("b3RoZXI6b3RoZXI="),
         "参考站MP登录NtripCaster服务器被拒绝: HTTP/1.1 401 Unauthorized!"},
        {"second version, closed unanswered", MainProtocol::kNtrip2, TestCaster::Refuse(""),
         "参考站MP断开连接!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        TestCaster caster(c.policy);
        Start(caster.Port(), c.protocol);
        EXPECT_TRUE(WaitForText(c.text));
        EXPECT_EQ(caster.Sessions(), 1u);
        EXPECT_FALSE(uplink->IsConnected());
        uplink.reset();
    }
}

}  // namespace
