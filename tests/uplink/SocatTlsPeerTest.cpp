// The outputs over TLS against a real TLS peer: socat, with a certificate of the test's own CA,
// in front of the in-process caster. The main output and an extra output each deliver their
// login and the stream byte-exact through it. The test thread is the window thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/EpollLoop.h"
#include "platform/MessageTarget.h"
#include "tests/support/SocatTlsFront.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"
#include "tests/support/TestCertificates.h"
#include "uplink/CStaticReferenceStation_Client.h"
#include "uplink/ExtraUplink.h"
#include "uplink/WorkerThread.h"

namespace {

using namespace std::chrono_literals;
using testsupport::SocatTlsFront;
using testsupport::TestCaster;

// Upper limit for each RunUntil wait here; a wait returns as soon as its condition holds, so the
// bound only decides how long a failing test hangs.
constexpr auto kBound = 10s;
const std::string kCredentials = "dXNlcjpwdw==";  // base64("user:pw")

// Both tests connect to "localhost", the same name the server certificate is issued for in each
// test, and give the uplink the test CA's file for TLS.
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

// Byte i is (i * 7) mod 251; for example, i = 40 gives 280 mod 251 = 29. Since 1000 mod 251 is
// 247, consecutive 1000-byte pieces differ, so a dropped, doubled or swapped piece changes the
// received stream.
std::string Stream() {
    std::string stream;
    for (int i = 0; i < 300000; ++i) stream += static_cast<char>((i * 7) % 251);
    return stream;
}

class SocatTlsPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP here skips the body; TearDown still runs and passes because no worker was
        // started.
        if (!SocatTlsFront::Installed()) GTEST_SKIP() << "socat is not installed";
    }
    void TearDown() override {
        // Runs the loop until every uplink worker thread has ended, after the test body has reset
        // its uplink or output, so no thread from one test outlives it.
        EXPECT_TRUE(loop.RunUntil([] { return uplink::WorkerThread::Running() == 0; }, kBound));
    }

    testsupport::TempDir dir;
    // Declared after dir, so the certificates are made inside the temporary directory and
    // destroyed before it.
    testsupport::TestCertificates ca{dir.Str(), "own"};
    platform::EpollLoop loop;
};

TEST_F(SocatTlsPeer, MainOutputDeliversTheLoginAndTheStreamByteExact) {
    TestCaster caster(TestCaster::Ntrip2(kCredentials));
    SocatTlsFront socat(ca.Issue("server", {"localhost"}), caster.Port());
    ASSERT_TRUE(socat.Ready());
    platform::MessageTarget status;
    std::string lastText;
    // Keeps only the latest status text, which the login wait below prints if it times out.
    status.OnMessage(WM_UPLINK_STATUS, [&](WPARAM w, LPARAM) -> LRESULT {
        lastText = reinterpret_cast<const char*>(w);
        return 0;
    });
    auto link = std::make_unique<CStaticReferenceStation_Client>(&loop);
    link->SetServerInfo(TlsInfo(socat.Port(), ca.CaFile()));
    link->SetProtocol(uplink::MainProtocol::kNtrip2);
    link->m_hStatusWnd = status.GetSafeHwnd();
    link->m_nStatusMsg = WM_UPLINK_STATUS;
    link->Start();
    ASSERT_TRUE(loop.RunUntil([&] { return link->LoginAccepted(); }, kBound)) << lastText;

    const std::string stream = Stream();
    // 300000 is a multiple of 1000, so every fixed 1000-byte send stays inside the stream; this
    // loop makes 300 sends.
    for (std::size_t at = 0; at < stream.size(); at += 1000) {
        link->SendData(reinterpret_cast<const BYTE*>(stream.data() + at), 1000);
    }
    // Waits on the byte count first and compares content afterwards, so a short stream fails here
    // by timeout rather than as a mismatch.
    ASSERT_TRUE(loop.RunUntil([&] { return caster.DataSize(0) >= stream.size(); }, kBound));
    // Only the start is fixed; the Host line goes on with the port number this run was given.
    EXPECT_TRUE(caster.Request(0).starts_with("POST /MP HTTP/1.1\r\nHost: localhost:"));
    EXPECT_TRUE(caster.Data(0) == stream) << "the stream through socat differs";
    // Destroys the uplink in the body so that TearDown's wait sees its threads end.
    link.reset();
}

TEST_F(SocatTlsPeer, ExtraOutputDeliversTheLoginAndTheStreamByteExact) {
    TestCaster caster(TestCaster::Answer("ICY 200 OK\r\n"));
    SocatTlsFront socat(ca.Issue("server", {"localhost"}), caster.Port());
    ASSERT_TRUE(socat.Ready());
    auto output = std::make_unique<uplink::ExtraUplink>(loop, TlsInfo(socat.Port(), ca.CaFile()),
                                                        uplink::UploadProtocol::kNtrip1);
    output->Start();
    // The extra output starts its login on its first Send. That data is not part of what the
    // caster receives afterwards, which is why Data(0) is compared with the stream alone.
    const std::string first = "starts the login";
    output->Send(reinterpret_cast<const BYTE*>(first.data()), first.size());
    ASSERT_TRUE(loop.RunUntil([&] { return output->IsLoggedIn(); }, kBound))
        << output->GetStatus().lastText;

    const std::string stream = Stream();
    for (std::size_t at = 0; at < stream.size(); at += 1000) {
        output->Send(reinterpret_cast<const BYTE*>(stream.data() + at), 1000);
    }
    ASSERT_TRUE(loop.RunUntil([&] { return caster.DataSize(0) >= stream.size(); }, kBound));
    // With kNtrip1 the output sends the standard form, using the password and mount point from
    // TlsInfo.
    EXPECT_EQ(caster.Request(0), "SOURCE pw /MP\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n");
    EXPECT_TRUE(caster.Data(0) == stream) << "the stream through socat differs";
    output.reset();
}

}  // namespace
