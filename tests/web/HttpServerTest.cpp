// The console's HTTP server on loopback: requests reach the handler as the server library
// parsed them, answers go back as they are, and what is malformed or too large is refused
// before any route sees it. With a certificate and key it serves HTTPS, and a bad pair keeps
// it from listening, with the reason.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/support/HttpsClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "web/StatusSnapshot.h"
#include "web/WebConsole.h"
#include "web/server/HttpServer.h"

namespace {

using web::HttpServer;
using web::Request;
using web::Response;

// Port 0 lets the system pick a free port, which the tests read back with Port().
web::ListenAddress Loopback(bool ipv6 = false) {
    return {ipv6, ipv6 ? "::1" : "127.0.0.1", 0};
}

// Sends bytes on a new connection and reads until the server closes it (5 s at most).
// Empty when no connection could be made.
std::string Exchange(std::uint16_t port, const std::string& bytes, bool ipv6 = false) {
    // sockaddr_storage holds either family. size records which struct was filled, so connect gets
    // the length that matches ss_family.
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (ipv6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        v6.sin6_addr = in6addr_loopback;
        size = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof v4;
    }
    // Timeouts in both directions bound how long a test can hang on a server that neither reads
    // nor closes. On a timeout recv fails and the read loop ends with what it has.
    const platform::UniqueFd fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const timeval timeout{5, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // A failed connect yields an empty answer, which StatusOf reads as 0, the value the HTTPS
    // cases expect on a plain connection.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&storage), size) != 0) return {};
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a send to a connection the server has already closed into an error
        // return instead of SIGPIPE, which would end the test process.
        const ssize_t n = ::send(fd.Get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may answer and close before taking everything
        sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char buffer[4096];
    // Reading stops only at end of stream, an error or the timeout. An answer is whole only when
    // the server closes, which is why most requests say Connection: close.
    for (ssize_t n; (n = ::recv(fd.Get(), buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    return answer;
}

// Yields 0 for an empty or non-HTTP/1.1 answer. For "HTTP/1.1 413 ...", atoi reads from offset 9
// and stops at the space, giving 413.
int StatusOf(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

// The body is everything after the first blank line. With no header terminator it is empty.
std::string BodyOf(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// The handler runs on a server thread, so seen is written under the mutex and read back under it
// once the exchange has returned.
TEST(HttpServer, RequestsReachTheHandlerAsParsed) {
    std::mutex mutex;
    Request seen;
    HttpServer server([&](const Request& request) {
        std::lock_guard lock(mutex);
        seen = request;
        return Response{201, {{"X-Answer", "yes"}}, "made"};
    });
    // Start answers an empty string on success and a reason line otherwise.
    ASSERT_EQ(server.Start(Loopback()), "");
    ASSERT_NE(server.Port(), 0);

    // Content-Length 7 matches "user=me". The query, the mixed-case header names and the two
    // cookies show how Request is filled.
    const std::string answer = Exchange(server.Port(),
                                        "POST /api/thing?x=1 HTTP/1.1\r\nHost: h\r\n"
                                        "X-CSRF-Token: abc\r\nCookie: a=1; stelvane_session=tok\r\n"
                                        "Content-Length: 7\r\nConnection: close\r\n\r\nuser=me");
    EXPECT_EQ(StatusOf(answer), 201) << answer;
    // Headers set by the handler come back in the answer unchanged, each on its own CRLF-ended
    // line.
    EXPECT_NE(answer.find("\r\nX-Answer: yes\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(answer), "made");
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.method, "POST");
    // The query string "?x=1" is not part of path.
    EXPECT_EQ(seen.path, "/api/thing");
    // Header names are lower-cased: "X-CSRF-Token" is found under "x-csrf-token".
    EXPECT_EQ(seen.headers["x-csrf-token"], "abc");
    EXPECT_EQ(seen.headers["host"], "h");
    // The Cookie header is split at "; " into name and value pairs, so both cookies are present.
    EXPECT_EQ(seen.cookies["stelvane_session"], "tok");
    EXPECT_EQ(seen.cookies["a"], "1");
    EXPECT_EQ(seen.body, "user=me");
    // peer is the client's address alone, without its port.
    EXPECT_EQ(seen.peer, "127.0.0.1");
}

// Puts the web console behind a server with small limits, so the refusal cases can exceed them
// with short requests.
class ConsoleOnLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        // Non-default values make the read-back comparison in LogInThenStatusParsedBack meaningful
        // for every field set here.
        m_status.running = true;
        m_status.input = {"tcp-client", "10.0.0.1:5000", "connected", 4200, 0.2};
        m_status.outputs.push_back({"main", true, "logged-in", true, 4100, 0, "ICY 200 OK", 1});
        m_status.events = {"input: connected"};
        HttpServer::Limits limits;
        // 1024 bytes is smaller than both the declared Content-Length of 100000 and the single
        // 0x800 (2048) byte chunk in the refusal cases, so each gets 413.
        limits.maxBodyBytes = 1024;
        // The 12 KiB header line in the refusal cases is larger than this.
        limits.connectionMemory = 8 * 1024;
        m_server = std::make_unique<HttpServer>(
            [this](const Request& request) { return m_console.Answer(request, m_status); }, limits);
        ASSERT_EQ(m_server->Start(Loopback()), "");
    }
    // Stopping here ends the server's use of the fixture before any member goes away.
    void TearDown() override { m_server->Stop(); }

    web::StatusSnapshot m_status;
    // With these options the login below succeeds as "admin" with an empty password.
    web::WebConsole m_console{web::ConsoleOptions{"admin", "", false, {}}};
    std::unique_ptr<HttpServer> m_server;
};

// Each case uses a fresh connection. 200, 401, 404 and 405 come from the console's routes. 400 and
// 413 are refusals made before any route runs.
TEST_F(ConsoleOnLoopback, AnswersAndRefusals) {
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    // Makes the server close after its answer, so Exchange returns at once rather than waiting out
    // its timeout.
    const std::string close = "Connection: close\r\n\r\n";
    const std::vector<Case> cases = {
        {"probe", "GET /healthz HTTP/1.1\r\nHost: h\r\n" + close, 200},
        {"status without a session", "GET /api/status HTTP/1.1\r\nHost: h\r\n" + close, 401},
        {"unknown path", "GET /etc/passwd HTTP/1.1\r\nHost: h\r\n" + close, 404},
        {"wrong method", "DELETE /healthz HTTP/1.1\r\nHost: h\r\n" + close, 405},
        {"a broken form",
         "POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n" + close + "a=%zz", 400},
        {"a body declared too large",
         "POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n" + close, 413},
        {"a chunked body growing too large",
         "POST /login HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n" + close + "800\r\n" +
             std::string(0x800, 'a') + "\r\n0\r\n\r\n",
         413},
        // The library answers a head larger than its limit as a malformed one.
        {"headers too large",
         "GET /healthz HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(12 * 1024, 'b') + "\r\n" +
             close,
         400},
        {"not HTTP", "NONSENSE\r\n\r\n", 400},
        {"another protocol", "GET /healthz FOO/1.0\r\nHost: h\r\n\r\n", 400},
        {"a header without a colon", "GET /healthz HTTP/1.1\r\nHost h\r\n" + close, 400},
        {"a bad length", "POST /login HTTP/1.1\r\nHost: h\r\nContent-Length: x\r\n" + close, 400},
        {"no Host header", "GET /healthz HTTP/1.1\r\n" + close, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first 200 bytes of a failing answer are shown, which keeps the 413 and 400
        // output short.
        const std::string answer = Exchange(m_server->Port(), c.request);
        EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 200);
    }
}

// Logs in, takes the session cookie from Set-Cookie, fetches the status with it, and parses the
// JSON back to compare it with the fixture's snapshot.
TEST_F(ConsoleOnLoopback, LogInThenStatusParsedBack) {
    // Content-Length 20 is the exact length of "user=admin&password=": 10 + 1 + 9 bytes.
    const std::string login =
        Exchange(m_server->Port(),
                 "POST /login HTTP/1.1\r\nHost: h\r\nContent-Type: "
                 "application/x-www-form-urlencoded\r\nContent-Length: 20\r\nConnection: "
                 "close\r\n\r\nuser=admin&password=");
    ASSERT_EQ(StatusOf(login), 200) << login;
    const std::size_t start = login.find("stelvane_session=");
    ASSERT_NE(start, std::string::npos);
    // Cuts "name=value" at the first ';'. With no ';', find yields npos and substr takes the rest
    // of the answer.
    const std::string cookie = login.substr(start, login.find(';', start) - start);

    const std::string status =
        Exchange(m_server->Port(), "GET /api/status HTTP/1.1\r\nHost: h\r\nCookie: " + cookie +
                                       "\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(StatusOf(status), 200) << status;
    // ReadStatusJson inverts the status JSON, so equality with m_status shows each field made the
    // round trip.
    const std::optional<web::StatusSnapshot> read = web::ReadStatusJson(BodyOf(status));
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == m_status);
}

TEST(HttpServer, ClosesConnectionsBeyondTheLimitAtOnceAndIdleOnesAfterTheTimeout) {
    using namespace std::chrono_literals;
    HttpServer::Limits limits;
    // With room for two connections, a third must be closed at once.
    limits.maxConnections = 2;
    HttpServer server([](const Request&) { return web::TextResponse(200, "hello"); }, limits);
    ASSERT_EQ(server.Start(Loopback()), "");
    const std::string get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";

    // Two idle connections fill the server; a third is closed without a byte read.
    nettest::RawPeer first = nettest::RawPeer::Connect(server.Port());
    nettest::RawPeer second = nettest::RawPeer::Connect(server.Port());
    // A reply on first shows the server is accepting before third connects.
    ASSERT_TRUE(first.SendAll(get));
    EXPECT_EQ(first.Read(12, 5s), "HTTP/1.1 200");
    nettest::RawPeer third = nettest::RawPeer::Connect(server.Port());
    // third is closed without an answer because the limit is reached.
    EXPECT_TRUE(third.WaitClosed(5s));

    // Once one goes, a new connection is served again.
    second.Close();
    std::string answer;
    // The server may not have seen second's close yet. Until then an attempt is closed with no
    // status (0), so it is retried up to 50 times.
    for (int attempt = 0; attempt < 50 && StatusOf(answer) != 200; ++attempt) {
        answer = Exchange(server.Port(), "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    }
    EXPECT_EQ(StatusOf(answer), 200) << answer;

    // A kept-alive connection with nothing more to say is closed after the idle timeout.
    limits.idleTimeoutSeconds = 1;
    HttpServer quick([](const Request&) { return web::TextResponse(200, "hello"); }, limits);
    ASSERT_EQ(quick.Start(Loopback()), "");
    nettest::RawPeer idle = nettest::RawPeer::Connect(quick.Port());
    ASSERT_TRUE(idle.SendAll(get));
    EXPECT_EQ(idle.Read(12, 5s), "HTTP/1.1 200");
    const auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(idle.WaitClosed(5s));
    // Closing within 4 s shows the 1 s timeout was applied, and not merely the client's 5 s wait.
    EXPECT_LT(std::chrono::steady_clock::now() - since, 4s);
}

TEST(HttpServer, ListensOnIpv6AndSaysWhyNotWhenThePortIsTaken) {
    HttpServer first([](const Request&) { return web::TextResponse(200, "first"); });
    ASSERT_EQ(first.Start(Loopback()), "");
    HttpServer second([](const Request&) { return web::TextResponse(200, "second"); });
    web::ListenAddress taken = Loopback();
    // Reusing first's port makes second's bind fail.
    taken.port = first.Port();
    // The reason names the address and port and ends with the system's error text.
    EXPECT_EQ(second.Start(taken), "web console off: cannot listen on 127.0.0.1:" +
                                       std::to_string(first.Port()) + ": Address already in use");
    // A failed Start leaves no port, so Port() stays 0.
    EXPECT_EQ(second.Port(), 0);

    // Binding ::1 on port 0 shows whether this machine has an IPv6 loopback. Without one the IPv6
    // half is skipped.
    const platform::UniqueFd probe(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_loopback;
    if (!probe.Valid() || ::bind(probe.Get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    // A server whose Start failed can be started again on another address.
    ASSERT_EQ(second.Start(Loopback(true)), "");
    const std::string answer =
        Exchange(second.Port(), "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", true);
    // TextResponse ends the text with a newline, so "second" arrives as "second\n".
    EXPECT_EQ(BodyOf(answer), "second\n");
    second.Stop();
    // Stop resets Port() to 0.
    EXPECT_EQ(second.Port(), 0);
}

TEST(HttpServer, ServesHttpsWithAGoodPairAndRefusesEveryBadOne) {
    using namespace std::chrono_literals;
    const testsupport::TempDir dir;
    testsupport::TestCertificates ca(dir.Str(), "console");
    const auto good = ca.Issue("good", {"127.0.0.1"});
    const auto other = ca.Issue("other", {"127.0.0.1"});
    // expired was valid from 48 h ago until 24 h ago. early becomes valid only 24 h from now.
    const auto expired = ca.Issue("expired", {"127.0.0.1"}, -48h, -24h);
    const auto early = ca.Issue("early", {"127.0.0.1"}, 24h, 48h);
    const std::string text = dir.Str() + "/text.pem";
    testsupport::WriteFile(text, "hello, I am no certificate\n");
    const std::string huge = dir.Str() + "/huge.pem";
    // One byte over kMaxTlsFileBytes; the expected reason calls this larger than 64 KiB.
    testsupport::WriteFile(huge, std::string(web::kMaxTlsFileBytes + 1, 'x'));
    const std::string missing = dir.Str() + "/missing.pem";
    // Mode 0600 keys draw no warning. other.key and good.certificate get 0640, and both are used
    // as key files in cases that expect the mode warning.
    for (const auto* key : {&good.key, &expired.key, &early.key}) ::chmod(key->c_str(), 0600);
    ::chmod(other.key.c_str(), 0640);
    ::chmod(good.certificate.c_str(), 0640);

    struct Case {
        const char* name;
        std::string certificate;
        std::string key;
        std::string line;  // what Start or reading the files says; "" when it serves
        bool dated;        // line is followed by a date and time
        bool keyWarning;   // the key file's mode is worth a warning
    };
    const std::string off = "web console off: ";
    const std::vector<Case> cases = {
        {"a good pair", good.certificate, good.key, "", false, false},
        {"a missing certificate file", missing, good.key,
         off + "the certificate file " + missing + " cannot be read: No such file or directory",
         false, false},
        {"a missing key file", good.certificate, missing,
         off + "the key file " + missing + " cannot be read: No such file or directory", false,
         false},
        {"a folder for a certificate", dir.Str(), good.key,
         off + "the certificate file " + dir.Str() + " cannot be read: not a regular file", false,
         false},
        {"a certificate file too large", huge, good.key,
         off + "the certificate file " + huge + " cannot be read: larger than 64 KiB", false,
         false},
        {"a certificate file that is not PEM", text, good.key,
         off + "the certificate file " + text + " is not a PEM certificate", false, false},
        {"a certificate for a key", good.certificate, good.certificate,
         off + "the key file " + good.certificate +
             " is not a PEM private key without a passphrase",
         false, true},
        {"the key of another certificate", good.certificate, other.key,
         off + "the key in " + other.key + " does not belong to the certificate in " +
             good.certificate,
         false, true},
        {"an expired certificate", expired.certificate, expired.key,
         off + "the certificate in " + expired.certificate + " expired on ", true, false},
        {"a certificate not valid yet", early.certificate, early.key,
         off + "the certificate in " + early.certificate + " is not valid before ", true, false},
    };
    // A refusal for a date ends with a UTC timestamp such as "2030-01-02 03:04:05 UTC". The regex
    // checks that format only.
    const std::regex date(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web::TlsFiles files;
        std::vector<std::string> warnings;
        HttpServer server([](const Request&) { return web::TextResponse(200, "secret"); });
        web::ListenAddress address = Loopback();
        // Each case gets its own unused port, so a refused case can check that nothing listens
        // there.
        address.port = static_cast<std::uint16_t>(nettest::UnusedPort());
        // ReadTlsFiles is tried first, and Start only if it answers empty. line holds the first
        // refusal from either step.
        std::string line = web::ReadTlsFiles(c.certificate, c.key, files, warnings);
        if (line.empty()) line = server.Start(address, &files);

        // The key file's mode warning is given even when the key is then refused, as in "a
        // certificate for a key".
        EXPECT_EQ(warnings.size(), c.keyWarning ? 1u : 0u);
        if (c.keyWarning && !warnings.empty()) {
            EXPECT_EQ(warnings[0], "web console: the key file " + c.key +
                                       " has mode 0640: other accounts may read it; only its "
                                       "owner should (chmod 600)");
        }
        if (c.dated) {
            ASSERT_TRUE(line.starts_with(c.line)) << line;
            EXPECT_TRUE(std::regex_match(line.substr(c.line.size()), date)) << line;
        } else {
            EXPECT_EQ(line, c.line);
        }
        // The key's text is never part of a line.
        EXPECT_EQ(line.find("PRIVATE KEY"), std::string::npos);

        const std::string get = "GET /healthz HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
        const testsupport::HttpsResult https =
            testsupport::HttpsExchange(address.port, ca.CaFile(), get);
        // Each refused case must leave the server without a port and the TLS connect refused.
        if (!c.line.empty()) {
            EXPECT_EQ(server.Port(), 0);
            EXPECT_EQ(https.failure, "connect refused or failed") << "something listens";
            continue;
        }
        EXPECT_EQ(server.Port(), address.port);
        ASSERT_TRUE(https.handshake) << https.failure;
        EXPECT_EQ(StatusOf(https.answer), 200) << https.answer;
        EXPECT_EQ(BodyOf(https.answer), "secret\n");
        // Plain HTTP on the HTTPS port gets no answer.
        EXPECT_EQ(StatusOf(Exchange(address.port, get)), 0);
    }
}

}  // namespace
