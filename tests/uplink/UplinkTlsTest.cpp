// The uplink over TLS: a TLS front with certificates made by the test stands before the
// in-process caster. A trusted caster gets the login and the stream byte-exact; every
// certificate fault fails the connection with a status text naming it, and TLS never falls
// back to plain TCP. The test thread is the window thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"
#include "uplink/CStaticReferenceStation_Client.h"
#include "uplink/WorkerThread.h"

namespace {

using namespace std::chrono_literals;
using testsupport::TestCaster;

constexpr auto kBound = 10s;
const std::string kLogin =
    "SOURCE pw /MP HTTP/1.1\r\nAuthorization: Basic dXNlcjpwdw==\r\n"  // base64("user:pw")
    "User-Agent: NTRIP Pelmora/2.0\r\nConnection: close\r\n\r\n";

class UplinkTls : public ::testing::Test {
  protected:
    UplinkTls() {
        status.OnMessage(WM_UPLINK_STATUS, [this](WPARAM w, LPARAM) -> LRESULT {
            texts.emplace_back(reinterpret_cast<const char*>(w));
            return 0;
        });
    }
    ~UplinkTls() override {
        uplink.reset();
        EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    void StartUplink(int port, const std::string& caFile, UplinkTimeouts timeouts = {}) {
        uplink = std::make_unique<CStaticReferenceStation_Client>(&loop, timeouts);
        ServerInfo info;
        info.strServerIP = "localhost";
        info.nServerPort = port;
        info.strUser = "user";
        info.strPassword = "pw";
        info.strMountpoint = "MP";
        info.bTls = true;
        info.strCaFile = caFile;
        uplink->SetServerInfo(info);
        uplink->m_hStatusWnd = status.GetSafeHwnd();
        uplink->m_nStatusMsg = WM_UPLINK_STATUS;
        uplink->Start();
    }

    bool WaitForText(const std::string& text) {
        return loop.RunUntil(
            [&] { return std::find(texts.begin(), texts.end(), text) != texts.end(); }, kBound);
    }
    std::string AllTexts() const {
        std::string all;
        for (const std::string& text : texts) all += text + "\n";
        return all;
    }

    testsupport::TempDir dir;
    testsupport::TestCertificates ca{dir.Str(), "own"};
    testsupport::TestCertificates otherCa{dir.Str(), "other"};
    platform::EpollLoop loop;
    platform::MessageTarget status;
    std::vector<std::string> texts;
    std::unique_ptr<CStaticReferenceStation_Client> uplink;
};

TEST_F(UplinkTls, CarriesTheLoginAndTheStreamByteExact) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    testsupport::TlsFront front(ca.Issue("server", {"localhost"}), caster.Port());
    StartUplink(front.Port(), ca.CaFile());
    ASSERT_TRUE(WaitForText("参考站MP连接成功!")) << AllTexts();
    ASSERT_TRUE(loop.RunUntil([&] { return uplink->LoginAccepted(); }, kBound)) << AllTexts();

    std::string stream;
    for (int i = 0; i < 200; ++i) {
        std::string chunk(5000, static_cast<char>(i));
        chunk[0] = '\xd3';
        stream += chunk;
        uplink->SendData(reinterpret_cast<const BYTE*>(chunk.data()),
                         static_cast<int>(chunk.size()));
    }
    ASSERT_TRUE(loop.RunUntil([&] { return caster.DataSize(0) >= stream.size(); }, kBound));
    EXPECT_EQ(caster.Request(0), kLogin);
    EXPECT_TRUE(caster.Data(0) == stream) << "the stream through TLS differs";
}

struct FaultCase {
    const char* name;
    const char* certificateName;  // "" for a caster without TLS on the port
    std::chrono::hours validFrom, validUntil;
    bool ownCaFile;
    const char* reason;
};

TEST_F(UplinkTls, ACertificateFaultFailsTheConnectionAndSaysWhy) {
    const FaultCase kCases[] = {
        {"expired", "localhost", -48h, -24h, true, "TLS证书已过期或尚未生效"},
        {"for another host", "caster.example.net", -1h, 24h, true, "TLS证书与主机名不符"},
        {"unknown issuer", "localhost", -1h, 24h, false, "TLS证书的颁发机构不受信任"},
        // A plain caster waits for a request that never comes: the handshake ends with the
        // connect time limit it counts toward.
        {"no TLS on the port", "", -1h, 24h, true, "TLS握手超时"},
    };
    int n = 0;
    for (const FaultCase& c : kCases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
        std::optional<testsupport::TlsFront> front;
        if (*c.certificateName) {
            front.emplace(ca.Issue("server" + std::to_string(n++), {c.certificateName}, c.validFrom,
                                   c.validUntil),
                          caster.Port());
        }
        const int port = front ? front->Port() : caster.Port();
        UplinkTimeouts timeouts;
        timeouts.connect = 1s;
        StartUplink(port, c.ownCaFile ? ca.CaFile() : otherCa.CaFile(), timeouts);
        const std::string expected =
            "参考站MP连接NtripCaster服务器(localhost:" + std::to_string(port) +
            ")失败: " + c.reason + "!";
        EXPECT_TRUE(WaitForText(expected)) << AllTexts();
        EXPECT_FALSE(uplink->IsConnected());
        // Nothing of the login ever went out in the clear.
        for (std::size_t s = 0; s < caster.Sessions(); ++s) {
            EXPECT_EQ(caster.Request(s).find("SOURCE"), std::string::npos);
        }
        uplink.reset();
    }
}

}  // namespace
