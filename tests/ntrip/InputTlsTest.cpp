// Mode 3 over TLS: with certificates made by the test, a trusted caster's stream is relayed
// byte-exact; every certificate fault is a red line naming it and a failed connection that
// reaches no caster. Mode 2 stays in the clear whatever the options say. The real peer:
// socat's TLS in front of RTKLIB's str2str caster.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ntrip/NtripDialogFixture.h"
#include "tests/ntrip/Str2StrCaster.h"
#include "tests/support/SocatTlsFront.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"
#include "tools/Rtcm3Frames.h"

namespace ntriptest {
namespace {

using testsupport::SocatTlsFront;

const std::string kRtcm = tools::MakeRtcm3Burst(20000, 9);
constexpr const char* kRefusedBox = "连接服务器失败，请检查！";

enum class Certificate { kValid, kExpired, kOtherHost, kOtherCa };

// The CA file the options name.
enum class CaFile { kTestCa, kNone, kMissing };

struct TlsCase {
    const char* name;
    Certificate certificate;
    CaFile caFile;
    std::string redLine;  // empty: the connection is made
};

const TlsCase kTlsCases[] = {
    {"trusted through the CA file", Certificate::kValid, CaFile::kTestCa, ""},
    {"expired", Certificate::kExpired, CaFile::kTestCa, "连接失败: TLS证书已过期或尚未生效"},
    {"for another host", Certificate::kOtherHost, CaFile::kTestCa, "连接失败: TLS证书与主机名不符"},
    {"from an unknown CA", Certificate::kOtherCa, CaFile::kTestCa,
     "连接失败: TLS证书的颁发机构不受信任"},
    {"the system store alone does not know the test CA", Certificate::kValid, CaFile::kNone,
     "连接失败: TLS证书的颁发机构不受信任"},
    {"a CA file that is not there", Certificate::kValid, CaFile::kMissing,
     "连接失败: 无法读取CA证书文件"},
};

class InputTlsTest : public NtripDialogTest {
  protected:
    testsupport::CertificateFiles Issue(Certificate kind) {
        switch (kind) {
            case Certificate::kValid:
                return m_ca.Issue("valid", {"localhost"});
            case Certificate::kExpired:
                return m_ca.Issue("expired", {"localhost"}, std::chrono::hours(-48),
                                  std::chrono::hours(-24));
            case Certificate::kOtherHost:
                return m_ca.Issue("other", {"caster.example.net"});
            case Certificate::kOtherCa:
                return m_otherCa.Issue("stranger", {"localhost"});
        }
        return {};
    }

    // A dialog in mode 3 with TLS to localhost:port, in the given protocol version.
    std::unique_ptr<app::CStelvaneDlg> OpenTls(unsigned port, const std::string& mountPointText,
                                               int version, CaFile caFile = CaFile::kTestCa,
                                               const std::string& user = "User",
                                               const std::string& password = "password") {
        auto dlg = OpenRelay(port, mountPointText, user, password);
        dlg->m_strNetworkIP = "localhost";
        dlg->m_extraSettings.bInputTls = 1;
        dlg->m_extraSettings.nInputNtripVersion = version;
        // Set either way: the options file of an earlier case may name one.
        dlg->m_extraSettings.strCaFile = caFile == CaFile::kTestCa    ? m_ca.CaFile()
                                         : caFile == CaFile::kMissing ? m_dir.Str() + "/none.pem"
                                                                      : "";
        return dlg;
    }

    testsupport::TestCertificates m_ca{m_dir.Str(), "own"};
    testsupport::TestCertificates m_otherCa{m_dir.Str(), "stranger"};
};

TEST_F(InputTlsTest, OnlyATrustedCertificateForTheHostIsAccepted) {
    WriteShortCache();
    for (const TlsCase& c : kTlsCases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        testsupport::TlsFront front(Issue(c.certificate), static_cast<int>(m_input.Port()));
        auto dlg = OpenTls(static_cast<unsigned>(front.Port()), kCachedEntries[0], 2, c.caFile);
        PressStart(*dlg);

        if (!c.redLine.empty()) {
            EXPECT_EQ(RedLines(*dlg), std::vector<std::string>{c.redLine});
            EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kRefusedBox});
            EXPECT_EQ(dlg->m_bInputRunning, 0);
            EXPECT_FALSE(dlg->m_NetClient.IsConnected());
            EXPECT_FALSE(m_input.Accept(300ms)) << "nothing may reach the caster without TLS";
            continue;
        }
        std::optional<nettest::RawPeer> caster = m_input.Accept();
        ASSERT_TRUE(caster);
        const std::string request = ReadRequest(*caster);
        // The default port of TLS is not ours: the Host field names it.
        EXPECT_TRUE(request.starts_with(
            "GET /AB12 HTTP/1.1\r\nHost: localhost:" + std::to_string(front.Port()) + "\r\n"))
            << request;
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));
        ASSERT_TRUE(caster->SendAll(
            "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n"));
        for (std::size_t i = 0; i < kRtcm.size(); i += 4000) {
            const std::string part = kRtcm.substr(i, 4000);
            char size[20];
            std::snprintf(size, sizeof size, "%zx\r\n", part.size());
            ASSERT_TRUE(caster->SendAll(size + part + "\r\n"));
        }
        const std::size_t session = m_output.Sessions() - 1;
        ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(session) >= kRtcm.size(); }));
        EXPECT_TRUE(m_output.Data(session) == kRtcm);
        EXPECT_EQ(dlg->m_nRecvBytes, static_cast<int>(kRtcm.size()));
        EXPECT_TRUE(RedLines(*dlg).empty());
        EXPECT_TRUE(m_boxes.Texts().empty());
        caster->Close();
        ASSERT_TRUE(WaitFor([&] { return !dlg->m_NetClient.IsConnected(); }));
    }
}

// The options are the NTRIP client input's: the TCP client of mode 2 sends and receives
// in the clear, without any request.
TEST_F(InputTlsTest, ModeTwoIgnoresTheInputOptions) {
    auto dlg = OpenTls(m_input.Port(), "", 2);
    dlg->m_nCommType = 2;
    PressStart(*dlg);
    std::optional<nettest::RawPeer> source = m_input.Accept();
    ASSERT_TRUE(source);
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg); }));
    ASSERT_TRUE(source->SendAll(kRtcm));
    ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(0) >= kRtcm.size(); }));
    EXPECT_TRUE(m_output.Data(0) == kRtcm);
    EXPECT_FALSE(source->HasData()) << "mode 2 sends no request";
    EXPECT_TRUE(RedLines(*dlg).empty());
}

constexpr const char* kStreamFields = "Berlin;RTCM 3.2;1004(1);2;GPS+GLO;NET;DEU;52.52;13.40;0;0";
constexpr const char* kEntry = "MOUNT/RTCM 3.2/GPS+GLO/NET";

// Debian's str2str caster answers in the first protocol version even when asked in the
// HTTP/1.1 one, so both versions are read as the first's behind socat's TLS.
TEST_F(InputTlsTest, Str2StrBehindSocatTlsIsRelayedByteExactInBothVersions) {
    if (!Str2StrCaster::Installed()) {
        GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
    }
    if (!SocatTlsFront::Installed())
        GTEST_SKIP() << "socat (Debian package socat) is not installed";
    Str2StrCaster peer("user", "pass", "MOUNT", kStreamFields);
    ASSERT_TRUE(peer.Ready()) << "str2str did not start: " << peer.Output();
    SocatTlsFront front(m_ca.Issue("socat", {"localhost"}), peer.CasterPort());
    ASSERT_TRUE(front.Ready()) << "socat did not start";

    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        {
            std::filesystem::remove(CachePath());
            auto dlg = OpenTls(front.Port(), "", version, CaFile::kTestCa, "user", "pass");
            PressStart(*dlg);
            ASSERT_TRUE(WaitFor([&] { return !dlg->m_NetClient.IsConnected(); }));
            EXPECT_EQ(Entries(*dlg), WithPrompt({kEntry}));
            EXPECT_TRUE(HasLine(*dlg, "获取源列表<1>完成!"));
        }
        auto dlg = OpenTls(front.Port(), kEntry, version, CaFile::kTestCa, "user", "pass");
        PressStart(*dlg);
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(*dlg) && dlg->m_nRecvBytes >= 12; }))
            << "no answer to the stream request; lines: "
            << ::testing::PrintToString(RedLines(*dlg));
        const std::size_t session = m_output.Sessions() - 1;

        nettest::RawPeer source = nettest::RawPeer::Connect(peer.InputPort());
        ASSERT_GE(source.Fd(), 0);
        ASSERT_TRUE(source.SendAll(kRtcm));
        ASSERT_TRUE(WaitFor([&] { return m_output.DataSize(session) >= kRtcm.size(); }))
            << "relayed " << m_output.DataSize(session) << " of " << kRtcm.size();
        EXPECT_TRUE(m_output.Data(session) == kRtcm);
        EXPECT_TRUE(RedLines(*dlg).empty());
        EXPECT_TRUE(m_boxes.Texts().empty());
    }
}

}  // namespace
}  // namespace ntriptest
