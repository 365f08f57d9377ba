// The outputs over TLS: a TLS front with certificates made by the test stands before the
// in-process caster. A trusted caster gets the login and the stream byte-exact, whichever
// protocol the output speaks; every certificate fault fails the connection with a status text
// naming it, and TLS never falls back to plain TCP. The test thread is the window thread.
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
#include "uplink/ExtraUplink.h"
#include "uplink/WorkerThread.h"

namespace {

using namespace std::chrono_literals;
using testsupport::TestCaster;
using uplink::ExtraUplink;
using uplink::MainProtocol;
using uplink::UploadProtocol;

// Upper limit for every wait on the loop, so a wait that never comes true fails its assertion
// instead of hanging the test.
constexpr auto kBound = 10s;
const std::string kCredentials = "dXNlcjpwdw==";  // base64("user:pw")
// The exact request expected for MainProtocol::kAuto, compared byte for byte with
// caster.Request(0), so any change in header order, spelling or line endings fails the test.
const std::string kLogin = "SOURCE pw /MP HTTP/1.1\r\nAuthorization: Basic " + kCredentials +
                           "\r\nUser-Agent: NTRIP Pelmora/2.0\r\nConnection: close\r\n\r\n";
// The request expected from the main uplink with kNtrip1 and from the extra output with kNtrip1.
const std::string kStandardLogin = "SOURCE pw /MP\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n";

// Takes the port because the Host header names the port the uplink dialled, which is the TLS
// front's port rather than the caster's.
std::string Ntrip2Login(int port) {
    return "POST /MP HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
           "\r\nNtrip-Version: Ntrip/2.0\r\nAuthorization: Basic " + kCredentials +
           "\r\nUser-Agent: NTRIP Pelmora/2.0\r\nConnection: close\r\n"
           "Transfer-Encoding: chunked\r\n\r\n";
}

// The host is "localhost", so certificates issued for "localhost" match it and the one for another
// name does not; both fixtures build their server info here.
ServerInfo TlsInfo(int port, const std::string& caFile) {
    ServerInfo info;
    info.strServerIP = "localhost";
    info.nServerPort = port;
    info.strUser = "user";
    info.strPassword = "pw";
    info.strMountpoint = "MP";
    info.bTls = true;
    info.strCaFile = caFile;
    return info;
}

// A stream long enough to span many TLS records and chunks, every byte value in it.
std::vector<std::string> StreamChunks() {
    // 200 chunks of 5000 bytes make 1,000,000 bytes; chunk i holds the byte value i after a
    // leading 0xd3. For example, chunk 7 is 0xd3 followed by 4999 bytes of 0x07.
    std::vector<std::string> chunks;
    for (int i = 0; i < 200; ++i) {
        std::string chunk(5000, static_cast<char>(i));
        chunk[0] = '\xd3';
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// validFrom and validUntil are offsets from now for the issued certificate. ownCaFile picks
// whether the uplink trusts the authority that issued it. reason is the tail of the expected
// failure text.
struct FaultCase {
    const char* name;
    const char* certificateName;  // "" for a caster without TLS on the port
    std::chrono::hours validFrom, validUntil;
    bool ownCaFile;
    const char* reason;
};

// Each case breaks one thing: the expired certificate was valid from 48 h to 24 h ago, the second
// names a host other than "localhost", and the third is trusted through the other authority's
// file.
const FaultCase kFaultCases[] = {
    {"expired", "localhost", -48h, -24h, true, "TLS证书已过期或尚未生效"},
    {"for another host", "caster.example.net", -1h, 24h, true, "TLS证书与主机名不符"},
    {"unknown issuer", "localhost", -1h, 24h, false, "TLS证书的颁发机构不受信任"},
    // A plain caster waits for a request that never comes: the handshake ends with the
    // connect time limit it counts toward.
    {"no TLS on the port", "", -1h, 24h, true, "TLS握手超时"},
};

// Nothing of a login ever went out in the clear.
void ExpectNoLoginInTheClear(const TestCaster& caster) {
    // Looks in the request of each session the caster saw for either login verb, which covers the
    // SOURCE and POST forms.
    for (std::size_t s = 0; s < caster.Sessions(); ++s) {
        EXPECT_EQ(caster.Request(s).find("SOURCE"), std::string::npos);
        EXPECT_EQ(caster.Request(s).find("POST"), std::string::npos);
    }
}

class UplinkTls : public ::testing::Test {
  protected:
    // Each WM_UPLINK_STATUS message carries the text in WPARAM. It is copied into texts at once,
    // so texts keeps every status in the order it arrived.
    UplinkTls() {
        status.OnMessage(WM_UPLINK_STATUS, [this](WPARAM w, LPARAM) -> LRESULT {
            texts.emplace_back(reinterpret_cast<const char*>(w));
            return 0;
        });
    }
    // The uplink goes first, then the loop runs until no worker thread is left, so the next test
    // starts without one. A worker that does not end within kBound is reported as a failure.
    ~UplinkTls() override {
        uplink.reset();
        EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    // Replaces any previous uplink. The status target and message are set before Start, so texts
    // sent as soon as it starts reach the fixture.
    void StartUplink(int port, const std::string& caFile, UplinkTimeouts timeouts = {},
                     MainProtocol protocol = MainProtocol::kAuto) {
        uplink = std::make_unique<CStaticReferenceStation_Client>(&loop, timeouts);
        uplink->SetServerInfo(TlsInfo(port, caFile));
        uplink->SetProtocol(protocol);
        uplink->m_hStatusWnd = status.GetSafeHwnd();
        uplink->m_nStatusMsg = WM_UPLINK_STATUS;
        uplink->Start();
    }

    // Runs the loop until exactly this text is among the texts. A text from earlier in the same
    // case also matches, which is why the tests clear texts per case.
    bool WaitForText(const std::string& text) {
        return loop.RunUntil(
            [&] { return std::find(texts.begin(), texts.end(), text) != texts.end(); }, kBound);
    }
    // All texts joined with newlines, printed when a wait fails.
    std::string AllTexts() const {
        std::string all;
        for (const std::string& text : texts) all += text + "\n";
        return all;
    }

    // dir is declared before the two certificate sets that write into it, so it is built before
    // them and destroyed after them. Two separate authorities make an unknown issuer possible.
    testsupport::TempDir dir;
    testsupport::TestCertificates ca{dir.Str(), "own"};
    testsupport::TestCertificates otherCa{dir.Str(), "other"};
    platform::EpollLoop loop;
    platform::MessageTarget status;
    std::vector<std::string> texts;
    std::unique_ptr<CStaticReferenceStation_Client> uplink;
};

TEST_F(UplinkTls, CarriesTheLoginAndTheStreamByteExactInEveryProtocol) {
    struct Case {
        const char* name;
        MainProtocol protocol;
        TestCaster::Policy policy;
        bool chunked;
    };
    const std::vector<Case> cases = {
        {"auto", MainProtocol::kAuto, TestCaster::Answer("ICY 200 OK\r\n"), false},
        {"first version", MainProtocol::kNtrip1, TestCaster::Answer("ICY 200 OK\r\n"), false},
        {"second version", MainProtocol::kNtrip2, TestCaster::Ntrip2(kCredentials), true},
    };
    // One certificate for "localhost" serves all cases; each case gets a fresh caster and front.
    const testsupport::CertificateFiles server = ca.Issue("server", {"localhost"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the success text of the previous case would satisfy WaitForText.
        texts.clear();
        TestCaster caster(c.policy);
        testsupport::TlsFront front(server, caster.Port());
        // The uplink dials the front, and the front forwards to the caster's port.
        StartUplink(front.Port(), ca.CaFile(), {}, c.protocol);
        ASSERT_TRUE(WaitForText("参考站MP连接成功!")) << AllTexts();
        // The stream is sent only after the login is accepted, so the caster sees the request
        // first and the data after it.
        ASSERT_TRUE(loop.RunUntil([&] { return uplink->LoginAccepted(); }, kBound)) << AllTexts();

        std::string stream;
        for (const std::string& chunk : StreamChunks()) {
            stream += chunk;
            uplink->SendData(reinterpret_cast<const BYTE*>(chunk.data()),
                             static_cast<int>(chunk.size()));
        }
        // Waits until session 0 holds at least the whole stream before comparing.
        ASSERT_TRUE(loop.RunUntil([&] { return caster.DataSize(0) >= stream.size(); }, kBound));
        const std::string login = c.protocol == MainProtocol::kAuto     ? kLogin
                                  : c.protocol == MainProtocol::kNtrip1 ? kStandardLogin
                                                                        : Ntrip2Login(front.Port());
        EXPECT_EQ(caster.Request(0), login);
        // The comparison is inside EXPECT_TRUE, so a mismatch in the million bytes is not printed
        // in full.
        EXPECT_TRUE(caster.Data(0) == stream) << "the stream through TLS differs";
        EXPECT_FALSE(caster.FramingBroken(0));
        uplink->Close();
        // Only the chunked second version has a stream end for the caster to detect after Close.
        if (c.chunked) {
            EXPECT_TRUE(loop.RunUntil([&] { return caster.StreamEnded(0); }, kBound));
        }
        // The uplink is destroyed before the caster and front of this case go out of scope.
        uplink.reset();
    }
}

TEST_F(UplinkTls, ACertificateFaultFailsTheConnectionAndSaysWhy) {
    // Gives each issued certificate its own file name; the case without TLS issues none, so the
    // names run server0 to server2.
    int n = 0;
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
        std::optional<testsupport::TlsFront> front;
        // An empty certificate name means no front: the uplink dials the plain caster directly.
        if (*c.certificateName) {
            front.emplace(ca.Issue("server" + std::to_string(n++), {c.certificateName}, c.validFrom,
                                   c.validUntil),
                          caster.Port());
        }
        // The port differs per case and appears in the expected text, as in "localhost:" followed
        // by that port.
        const int port = front ? front->Port() : caster.Port();
        UplinkTimeouts timeouts;
        // A 1 s connect limit keeps the handshake timeout of the case without TLS short.
        timeouts.connect = 1s;
        StartUplink(port, c.ownCaFile ? ca.CaFile() : otherCa.CaFile(), timeouts);
        const std::string expected =
            "参考站MP连接NtripCaster服务器(localhost:" + std::to_string(port) +
            ")失败: " + c.reason + "!";
        EXPECT_TRUE(WaitForText(expected)) << AllTexts();
        // Not connected after a fault: TLS did not give way to plain TCP.
        EXPECT_FALSE(uplink->IsConnected());
        ExpectNoLoginInTheClear(caster);
        uplink.reset();
    }
}

// An extra output behind the same kind of front: its own texts, the same guarantees.
class ExtraUplinkTls : public ::testing::Test {
  protected:
    // Same teardown as the main fixture: the output goes first, then the wait for the worker
    // threads to end.
    ~ExtraUplinkTls() override {
        output.reset();
        EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    // Replaces any previous output and attaches the text sink before Start, so no early text is
    // lost.
    ExtraUplink& Make(int port, const std::string& caFile, UploadProtocol protocol,
                      UplinkTimeouts timeouts = {}) {
        output = std::make_unique<ExtraUplink>(loop, TlsInfo(port, caFile), protocol, timeouts);
        output->SetTextSink([this](const std::string& text) { texts.push_back(text); });
        output->Start();
        return *output;
    }
    void Send(const std::string& bytes) {
        output->Send(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    }

    testsupport::TempDir dir;
    testsupport::TestCertificates ca{dir.Str(), "own"};
    testsupport::TestCertificates otherCa{dir.Str(), "other"};
    platform::EpollLoop loop;
    std::vector<std::string> texts;
    std::unique_ptr<ExtraUplink> output;
};

TEST_F(ExtraUplinkTls, CarriesTheLoginAndTheStreamByteExactInEitherProtocol) {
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
    const testsupport::CertificateFiles server = ca.Issue("server", {"localhost"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCaster caster(c.policy);
        testsupport::TlsFront front(server, caster.Port());
        ExtraUplink& link = Make(front.Port(), ca.CaFile(), c.protocol);
        // The first bytes start the login. The exact comparison below expects the caster's data to
        // hold only the chunks, so these bytes must never reach it.
        Send("starts the login");
        ASSERT_TRUE(loop.RunUntil([&] { return link.IsLoggedIn(); }, kBound))
            << link.GetStatus().lastText;
        std::string stream;
        for (const std::string& chunk : StreamChunks()) {
            stream += chunk;
            Send(chunk);
        }
        ASSERT_TRUE(loop.RunUntil([&] { return caster.DataSize(0) >= stream.size(); }, kBound));
        // Chooses between the POST and the SOURCE request by the chunked flag.
        EXPECT_EQ(caster.Request(0), c.chunked ? Ntrip2Login(front.Port()) : kStandardLogin);
        EXPECT_TRUE(caster.Data(0) == stream) << "the stream through TLS differs";
        // For the chunked protocol, Stop is what ends the stream the caster waits for below.
        link.Stop();
        if (c.chunked) {
            EXPECT_TRUE(loop.RunUntil([&] { return caster.StreamEnded(0); }, kBound));
        }
        output.reset();
    }
}

TEST_F(ExtraUplinkTls, ACertificateFaultFailsTheConnectionAndSaysWhy) {
    // Certificate names are numbered the same way as in the main uplink's fault test.
    int n = 0;
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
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
        // Every fault case uses the second version here.
        ExtraUplink& link = Make(port, c.ownCaFile ? ca.CaFile() : otherCa.CaFile(),
                                 UploadProtocol::kNtrip2, timeouts);
        Send("starts the login");
        // The failure shows as the kWaiting state rather than as a status text. Its kind and text
        // are then read from GetStatus(), in the same format as the main uplink's text.
        ASSERT_TRUE(loop.RunUntil(
            [&] { return link.GetStatus().state == ExtraUplink::State::kWaiting; }, kBound));
        EXPECT_EQ(link.GetStatus().lastFailure, ExtraUplink::Failure::kUnreachable);
        EXPECT_EQ(link.GetStatus().lastText, "参考站MP连接NtripCaster服务器(localhost:" +
                                                 std::to_string(port) + ")失败: " + c.reason + "!");
        ExpectNoLoginInTheClear(caster);
        output.reset();
    }
}

}  // namespace
