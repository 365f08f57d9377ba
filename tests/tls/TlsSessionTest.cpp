// TLS as a client: the handshake against a TLS front with certificates made by the test,
// each way it can fail named, and bytes through the session both ways. Loopback only; every
// wait bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "platform/TlsSession.h"
#include "platform/UniqueFd.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"

namespace {

using namespace std::chrono_literals;
using platform::TlsFailure;
using platform::TlsSession;
using testsupport::TestCertificates;

constexpr auto kHandshakeLimit = 5s;

// A non-blocking TCP connection to 127.0.0.1:port, connected.
platform::UniqueFd ConnectTo(int port) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) | O_NONBLOCK);
    return fd;
}

struct HandshakeCase {
    const char* name;
    std::vector<std::string> certificateNames;  // the names the server's certificate holds
    std::chrono::hours validFrom;
    std::chrono::hours validUntil;
    const char* host;  // the name the client asks for
    enum { kOwnCa, kOtherCa, kNoCaFile } trust;
    TlsFailure expected;
};

TEST(TlsSession, HandshakeChecksTheCertificate) {
    const HandshakeCase kCases[] = {
        {"trusted through the CA file",
         {"localhost", "127.0.0.1"},
         -1h,
         24h,
         "localhost",
         HandshakeCase::kOwnCa,
         TlsFailure::kNone},
        {"an IP address checked as such",
         {"localhost", "127.0.0.1"},
         -1h,
         24h,
         "127.0.0.1",
         HandshakeCase::kOwnCa,
         TlsFailure::kNone},
        {"expired",
         {"localhost"},
         -48h,
         -24h,
         "localhost",
         HandshakeCase::kOwnCa,
         TlsFailure::kExpired},
        {"not yet valid",
         {"localhost"},
         24h,
         48h,
         "localhost",
         HandshakeCase::kOwnCa,
         TlsFailure::kExpired},
        {"for another host",
         {"caster.example.net"},
         -1h,
         24h,
         "localhost",
         HandshakeCase::kOwnCa,
         TlsFailure::kWrongHost},
        {"another address",
         {"127.0.0.2"},
         -1h,
         24h,
         "127.0.0.1",
         HandshakeCase::kOwnCa,
         TlsFailure::kWrongHost},
        {"unknown CA, system store only",
         {"localhost"},
         -1h,
         24h,
         "localhost",
         HandshakeCase::kNoCaFile,
         TlsFailure::kUnknownIssuer},
        {"another CA's file",
         {"localhost"},
         -1h,
         24h,
         "localhost",
         HandshakeCase::kOtherCa,
         TlsFailure::kUnknownIssuer},
    };
    testsupport::TempDir dir;
    TestCertificates own(dir.Str(), "own");
    TestCertificates other(dir.Str(), "other");
    testsupport::TestCaster caster(testsupport::TestCaster::Answer("ICY 200 OK\r\n"));
    int n = 0;
    for (const HandshakeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto files = own.Issue("server" + std::to_string(n++), c.certificateNames,
                                     c.validFrom, c.validUntil);
        testsupport::TlsFront front(files, caster.Port());
        platform::TlsOptions options;
        if (c.trust == HandshakeCase::kOwnCa) options.caFile = own.CaFile();
        if (c.trust == HandshakeCase::kOtherCa) options.caFile = other.CaFile();

        const platform::UniqueFd fd = ConnectTo(front.Port());
        ASSERT_TRUE(fd.Valid());
        TlsFailure failure = TlsFailure::kHandshake;
        auto session = TlsSession::Create(fd.Get(), c.host, options, &failure);
        ASSERT_TRUE(session);
        const TlsFailure result = session->Handshake(kHandshakeLimit);
        EXPECT_EQ(result, c.expected) << platform::TlsFailureText(result);
    }
}

TEST(TlsSession, CarriesBytesBothWays) {
    testsupport::TempDir dir;
    TestCertificates ca(dir.Str(), "own");
    testsupport::TestCaster caster(testsupport::TestCaster::Answer("ICY 200 OK\r\n"));
    testsupport::TlsFront front(ca.Issue("server", {"localhost"}), caster.Port());
    const platform::UniqueFd fd = ConnectTo(front.Port());
    TlsFailure failure{};
    auto session = TlsSession::Create(fd.Get(), "localhost", {ca.CaFile()}, &failure);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->Handshake(kHandshakeLimit), TlsFailure::kNone);

    const std::string stream = nettest::Pattern(300000);
    std::string out = "SOURCE pw /M\r\n\r\n" + stream;
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((!out.empty() || answer.find('\n') == std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        if (!out.empty()) {
            const auto written = session->Write(out.data(), out.size());
            ASSERT_NE(written.status, TlsSession::IoResult::kError);
            out.erase(0, written.bytes);
        }
        char buffer[256];
        const auto read = session->Read(buffer, sizeof buffer);
        ASSERT_NE(read.status, TlsSession::IoResult::kError);
        answer.append(buffer, read.bytes);
        if (read.status == TlsSession::IoResult::kWouldBlock && !out.empty()) continue;
        std::this_thread::yield();
    }
    EXPECT_EQ(answer, "ICY 200 OK\r\n");
    const auto received = [&] { return caster.DataSize(0) >= stream.size(); };
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !received() && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(caster.Data(0) == stream) << "the stream through TLS differs";
}

TEST(TlsSession, FailsWithoutTlsOrInTimeAndNamesAnUnreadableCaFile) {
    // A port that answers in plain text is a failed handshake, never a plain connection.
    nettest::RawListener plain;
    {
        const platform::UniqueFd fd = ConnectTo(static_cast<int>(plain.Port()));
        TlsFailure failure{};
        auto session = TlsSession::Create(fd.Get(), "localhost", {}, &failure);
        ASSERT_TRUE(session);
        auto handshake =
            std::async(std::launch::async, [&] { return session->Handshake(kHandshakeLimit); });
        auto peer = plain.Accept();
        ASSERT_TRUE(peer);
        peer->SendAll("ICY 200 OK\r\n");
        EXPECT_EQ(handshake.get(), TlsFailure::kHandshake);
    }
    // A peer that never answers: the handshake ends at its time limit.
    {
        const platform::UniqueFd fd = ConnectTo(static_cast<int>(plain.Port()));
        TlsFailure failure{};
        auto session = TlsSession::Create(fd.Get(), "localhost", {}, &failure);
        ASSERT_TRUE(session);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session->Handshake(300ms), TlsFailure::kTimedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kHandshakeLimit);
    }
    // A CA file that cannot be read says so before any byte is sent.
    const platform::UniqueFd fd = ConnectTo(static_cast<int>(plain.Port()));
    TlsFailure failure{};
    EXPECT_FALSE(TlsSession::Create(fd.Get(), "localhost", {"/nonexistent/ca.pem"}, &failure));
    EXPECT_EQ(failure, TlsFailure::kCaFile);
}

}  // namespace
