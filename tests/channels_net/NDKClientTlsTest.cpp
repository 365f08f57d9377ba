// The TCP client channel over TLS, against a loopback source behind a TLS front with
// certificates made by the test: the stream arrives byte-exact both ways and the close is
// reported; a certificate fault is a failed connect that says why and reaches no source.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "channels/NDKClient.h"
#include "platform/EpollLoop.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"

using namespace NDKSCOCK;
using namespace std::chrono_literals;

namespace {

class RecordingClient : public CNDKClient {
  public:
    std::string received;
    std::vector<int> closeReasons;

  protected:
    void OnDataReceived(CNDKMessage& message) override {
        received.append(reinterpret_cast<const char*>(message.m_byData),
                        static_cast<size_t>(message.m_nLength));
    }
    void OnConnectionClosed(int nReason) override { closeReasons.push_back(nReason); }
};

class NDKClientTls : public ::testing::Test {
  protected:
    testsupport::TempDir dir;
    testsupport::TestCertificates ca{dir.Str(), "own"};
    platform::EpollLoop loop;
    nettest::RawListener source;
    RecordingClient client;
};

TEST_F(NDKClientTls, CarriesTheStreamBothWaysAndReportsTheClose) {
    testsupport::TlsFront front(ca.Issue("source", {"localhost"}), static_cast<int>(source.Port()));
    client.SetTls(platform::TlsOptions{ca.CaFile()});
    ASSERT_TRUE(client.ConnectTo("localhost", static_cast<unsigned>(front.Port())));
    auto peer = source.Accept();
    ASSERT_TRUE(peer);

    CNDKMessage request;
    const std::string text = "GET /MNT HTTP/1.1\r\n\r\n";
    text.copy(reinterpret_cast<char*>(request.m_byData), text.size());
    request.m_nLength = static_cast<int>(text.size());
    ASSERT_TRUE(client.SendBuffer(request));
    EXPECT_EQ(peer->Read(text.size()), text);

    const std::string stream = nettest::Pattern(300000);
    ASSERT_TRUE(peer->SendAll(stream));
    ASSERT_TRUE(loop.RunUntil([&] { return client.received.size() >= stream.size(); }, 10s));
    EXPECT_TRUE(client.received == stream) << "the stream through TLS differs";

    peer->Close();
    ASSERT_TRUE(loop.RunUntil([&] { return !client.closeReasons.empty(); }, 10s));
    EXPECT_EQ(client.closeReasons, std::vector<int>{ClosedByPeer});
}

TEST_F(NDKClientTls, ACertificateFaultFailsTheConnectAndSaysWhy) {
    testsupport::TlsFront front(ca.Issue("source", {"localhost"}, -48h, -24h),
                                static_cast<int>(source.Port()));
    client.SetTls(platform::TlsOptions{ca.CaFile()});
    EXPECT_FALSE(client.ConnectTo("localhost", static_cast<unsigned>(front.Port())));
    EXPECT_EQ(client.GetTlsFailure(), platform::TlsFailure::kExpired);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(source.Accept(300ms)) << "nothing may reach the source without TLS";
}

}  // namespace
