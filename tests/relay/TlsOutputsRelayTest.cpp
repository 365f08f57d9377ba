// The connection options end to end on loopback: the dialog's stored options put the main
// output and an extra output on TLS (each behind a TLS front with a certificate of the test's
// own CA, trusted through the CA file) in the protocols chosen, and a caster the options do
// not let the dialog trust is refused with the reason, in the status line and the extra
// output's text alike.
#include <string>
#include <vector>

#include "tests/relay/InputPeer.h"
#include "tests/relay/RelayFixture.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"

namespace relaytest {
namespace {

using app::CStelvaneDlg;
using testsupport::TestCaster;

const std::string kCredentials = "c3RhdGlvbjpzZWNyZXQ=";  // base64("station:secret")

class TlsOutputsRelayTest : public RelayFixture {
  protected:
    // The dialog with its main output and one extra output behind the fronts, TLS on both.
    CStelvaneDlg& OpenWithTls(const std::string& mainProtocol, const std::string& caFile) {
        CStelvaneDlg& dlg = OpenDialog();
        dlg.m_strOutputServerPort = std::to_string(m_mainFront.Port());
        dlg.m_extraSettings.strMainProtocol = mainProtocol;
        dlg.m_extraSettings.bMainTls = 1;
        dlg.m_extraSettings.strCaFile = caFile;
        settings::ExtraOutputSettings extra;
        extra.strHost = "127.0.0.1";
        extra.strPort = std::to_string(m_extraFront.Port());
        extra.strUser = "station";
        extra.strPassword = "secret";
        extra.strMountpoint = "EXTRA1";
        extra.strProtocol = "ntrip1";
        extra.bTls = 1;
        extra.bWaitForRtcm = 0;  // the test stream is no RTCM 3
        dlg.m_extraSettings.outputs = {extra};
        dlg.m_onExtraOutputText = [this](const std::string&, const std::string& text) {
            m_extraTexts.push_back(text);
        };
        return dlg;
    }

    testsupport::TestCertificates m_ca{m_dir.Str(), "own"};
    testsupport::TestCertificates m_otherCa{m_dir.Str(), "other"};
    testsupport::CertificateFiles m_server = m_ca.Issue("server", {"127.0.0.1"});
    TestCaster m_ntrip2Caster{TestCaster::Ntrip2(kCredentials)};
    TestCaster m_extraCaster{TestCaster::Answer("ICY 200 OK\r\n")};
    testsupport::TlsFront m_mainFront{m_server, m_ntrip2Caster.Port()};
    testsupport::TlsFront m_extraFront{m_server, m_extraCaster.Port()};
    std::vector<std::string> m_extraTexts;
};

TEST_F(TlsOutputsRelayTest, MainAndExtraOutputCarryTheStreamByteExactOverTls) {
    ConnectingPeer peer;
    CStelvaneDlg& dlg = OpenWithTls("ntrip2", m_ca.CaFile());
    peer.Configure(dlg);
    PressStart(dlg);
    ASSERT_TRUE(peer.Attach(*this, dlg));
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); })) << dlg.m_strUplinkStatus;
    ASSERT_TRUE(SendWhileRunning([&] { return peer.Send("first"); },
                                 [&] {
                                     const auto* extra = dlg.m_extraOutputs.At(0);
                                     return extra && extra->IsLoggedIn();
                                 }));

    const std::string bytes = nettest::Pattern(300000);
    ASSERT_TRUE(SendWhileRunning([&] { return peer.Send(bytes); },
                                 [&] {
                                     return m_ntrip2Caster.DataSize(0) >= bytes.size() + 5 &&
                                            m_extraCaster.DataSize(0) >= bytes.size();
                                 }));
    EXPECT_TRUE(m_ntrip2Caster.Data(0) == "first" + bytes) << "the main caster got other bytes";
    EXPECT_TRUE(m_extraCaster.Data(0) == bytes) << "the extra caster got other bytes";
    EXPECT_TRUE(m_ntrip2Caster.Request(0).starts_with("POST /TEST0 HTTP/1.1\r\n"));
    EXPECT_EQ(m_extraCaster.Request(0),
              "SOURCE secret /EXTRA1\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n");
    dlg.OnStop();
    EXPECT_TRUE(WaitFor([&] { return m_ntrip2Caster.StreamEnded(0); }));
}

TEST_F(TlsOutputsRelayTest, UntrustedCasterIsRefusedWithTheReasonAndGetsNothing) {
    ConnectingPeer peer;
    CStelvaneDlg& dlg = OpenWithTls("auto", m_otherCa.CaFile());
    peer.Configure(dlg);
    PressStart(dlg);
    ASSERT_TRUE(peer.Attach(*this, dlg));
    const std::string reason = "失败: TLS证书的颁发机构不受信任!";
    EXPECT_TRUE(WaitFor([&] {
        return dlg.m_strUplinkStatus == "参考站TEST0连接NtripCaster服务器(127.0.0.1:" +
                                            std::to_string(m_mainFront.Port()) + ")" + reason;
    })) << dlg.m_strUplinkStatus;
    EXPECT_TRUE(SendWhileRunning(
        [&] { return peer.Send("first"); },
        [&] { return !m_extraTexts.empty() && m_extraTexts.back().ends_with(reason); }))
        << (m_extraTexts.empty() ? "" : m_extraTexts.back());
    EXPECT_EQ(m_ntrip2Caster.Sessions() + m_extraCaster.Sessions(), 0u)
        << "no connection ever reached a caster";
    dlg.OnStop();
}

}  // namespace
}  // namespace relaytest
