// The caster and the TCP server on loopback: byte-exact streams from each client's join,
// IPv4 and IPv6, the caster's answers and refusals, and a stalled client among many.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ChunkedDecoder.h"
#include "platform/EpollLoop.h"
#include "platform/TlsSession.h"
#include "platform/UniqueFd.h"
#include "serving/StreamServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificates.h"
#include "tools/Rtcm3Messages.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using serving::ServerOptions;
using serving::StreamServer;

constexpr auto kBound = 10s;

// A stream of MSM frames of different sizes, and where each frame starts.
struct Stream {
    std::string bytes;
    std::vector<std::size_t> starts;
};

Stream MakeStream(int frames) {
    Stream stream;
    for (int i = 0; i < frames; ++i) {
        tools::MsmValues v;
        v.messageNumber = 1077;
        v.epochMs = std::uint32_t(i * 100);
        v.satellites.resize(std::size_t(3 + i % 9));
        for (std::size_t s = 0; s < v.satellites.size(); ++s) v.satellites[s] = int(s + 1);
        v.signalIds = {2, 15};
        stream.starts.push_back(stream.bytes.size());
        stream.bytes += tools::MakeMsmFrame(v);
    }
    return stream;
}

// A loopback client reading without waiting, while the test runs the server's loop.
class Client {
  public:
    Client(bool ipv6, std::uint16_t port, int receiveBuffer = 0) {
        m_fd.Reset(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (receiveBuffer) {
            setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        int rc = -1;
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(port);
            a.sin6_addr = in6addr_loopback;
            rc = ::connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        EXPECT_EQ(rc, 0);
        ::fcntl(m_fd.Get(), F_SETFL, O_NONBLOCK);
    }
    void Write(const std::string& text) {
        EXPECT_EQ(::send(m_fd.Get(), text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // Reads what is there; true once the server has closed.
    bool Read() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd.Get(), buffer, sizeof buffer, 0);
            if (n > 0) {
                m_received.append(buffer, std::size_t(n));
                continue;
            }
            if (n == 0 || errno != EAGAIN) m_closed = true;
            return m_closed;
        }
    }
    const std::string& Received() const { return m_received; }
    void Close() { m_fd.Reset(); }

  private:
    platform::UniqueFd m_fd;
    std::string m_received;
    bool m_closed = false;
};

class StreamServerTest : public ::testing::Test {
  protected:
    void Make(ServerOptions::Kind kind, std::size_t maxClients = 32, std::string user = "") {
        ServerOptions options;
        options.kind = kind;
        options.maxClients = maxClients;
        options.user = user;
        ASSERT_TRUE(MakeWith(options));
    }
    // The test's name, any free port, its mount point and password over options; started.
    bool MakeWith(ServerOptions options) {
        options.name = "L1";
        options.listen = "0.0.0.0:0";  // any free port
        options.mountpoint = "BASE";
        options.password = "secret";
        m_server =
            std::make_unique<StreamServer>(options, [] { return std::string("STR;BASE;\r\n"); });
        m_server->SetTextSink([this](const std::string& line) { m_lines.push_back(line); });
        return m_server->Start();
    }
    bool RunUntil(const std::function<bool()>& pred) { return m_loop.RunUntil(pred, kBound); }
    // Hands the bytes over in pieces of `piece` bytes.
    void Feed(const std::string& bytes, std::size_t piece) {
        for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
            const auto part = bytes.substr(pos, piece);
            m_server->Send({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()},
                           serving::Clock::now());
        }
    }
    bool Said(const std::string& text) const {
        for (const auto& line : m_lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    platform::EpollLoop m_loop;
    std::vector<std::string> m_lines;  // before the server: it speaks as it ends
    std::unique_ptr<StreamServer> m_server;
};

std::string Decoded(const std::string& body) {
    common::ChunkedDecoder decoder;
    std::string out;
    decoder.Feed(body, out);
    return out;
}

TEST_F(StreamServerTest, TcpClientsGetEveryFrameFromTheirJoinOverIpv4AndIpv6) {
    Make(ServerOptions::Kind::kTcp);
    const auto stream = MakeStream(60);
    const std::size_t joinChunk = 1000;  // mid-frame: the clients start at the next frame
    Feed(stream.bytes.substr(0, joinChunk), 100);
    Client v4(false, m_server->Port()), v6(true, m_server->Port());
    ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == 2; }));
    Feed(stream.bytes.substr(joinChunk), 77);
    std::size_t join = 0;
    for (auto start : stream.starts) {
        if (start >= joinChunk) {
            join = start;
            break;
        }
    }
    const auto expected = stream.bytes.substr(join);
    ASSERT_TRUE(RunUntil([&] {
        v4.Read(), v6.Read();
        return v4.Received().size() >= expected.size() && v6.Received().size() >= expected.size();
    }));
    EXPECT_EQ(v4.Received(), expected);
    EXPECT_EQ(v6.Received(), expected);
    EXPECT_TRUE(Said("client 127.0.0.1:")) << m_lines.front();
    EXPECT_TRUE(Said("client [::1]:"));
    v4.Close();
    ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == 1; }));
    EXPECT_TRUE(Said(" disconnected after " + std::to_string(expected.size()) + " bytes"));
}

TEST_F(StreamServerTest, CasterServesBothVersions) {
    Make(ServerOptions::Kind::kNtrip, 32, "bob");
    const auto stream = MakeStream(30);
    Client v1(false, m_server->Port()), v2(true, m_server->Port());
    v1.Write(
        "GET /BASE HTTP/1.0\r\nUser-Agent: NTRIP test\r\n"
        "Authorization: Basic Ym9iOnNlY3JldA==\r\n\r\n");
    v2.Write(
        "GET /BASE HTTP/1.1\r\nNtrip-Version: Ntrip/2.0\r\n"
        "Authorization: Basic Ym9iOnNlY3JldA==\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == 2; }));
    Feed(stream.bytes, 500);
    const auto v2Head = serving::StreamAnswer(serving::NtripVersion::k2);
    ASSERT_TRUE(RunUntil([&] {
        v1.Read(), v2.Read();
        return v1.Received().size() >= 12 + stream.bytes.size() &&
               v2.Received().size() > v2Head.size() &&
               Decoded(v2.Received().substr(v2Head.size())).size() >= stream.bytes.size();
    }));
    EXPECT_EQ(v1.Received(), "ICY 200 OK\r\n" + stream.bytes);
    EXPECT_EQ(v2.Received().substr(0, v2Head.size()), v2Head);
    EXPECT_EQ(Decoded(v2.Received().substr(v2Head.size())), stream.bytes);
}

// RTKLIB's str2str as a real NTRIP 1.0 client: what it writes to its file is the stream.
TEST_F(StreamServerTest, Str2StrReadsTheCasterAsAnNtrip1Client) {
    if (::access("/usr/bin/str2str", X_OK) != 0) GTEST_SKIP() << "str2str is not installed";
    Make(ServerOptions::Kind::kNtrip, 32, "bob");
    testsupport::TempDir dir;
    const auto file = dir.Path() / "received.rtcm3";
    std::vector<std::string> args = {
        "str2str", "-in",
        "ntrip://bob:secret@127.0.0.1:" + std::to_string(m_server->Port()) + "/BASE", "-out",
        "file://" + file.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, "/usr/bin/str2str", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    const auto stream = MakeStream(80);
    const bool joined = RunUntil([&] { return m_server->ClientCount() == 1; });
    if (joined) Feed(stream.bytes, 333);
    const bool all = joined && RunUntil([&] {
                         return std::filesystem::exists(file) &&
                                std::filesystem::file_size(file) >= stream.bytes.size();
                     });
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(joined) << "str2str did not connect";
    ASSERT_TRUE(all);
    EXPECT_EQ(testsupport::ReadFile(file), stream.bytes);
}

TEST_F(StreamServerTest, CasterAnswersAndRefuses) {
    using serving::NtripVersion;
    struct Case {
        const char* name;
        std::string request;
        std::string answer;  // the whole answer before the server closes
        const char* line;    // a line it says, or empty
    };
    const Case cases[] = {
        {"source table 1.0", "GET / HTTP/1.0\r\n\r\n",
         serving::SourceTableAnswer(NtripVersion::k1, "STR;BASE;\r\n"), ""},
        {"unknown mount point 1.0: the table", "GET /NONE HTTP/1.0\r\n\r\n",
         serving::SourceTableAnswer(NtripVersion::k1, "STR;BASE;\r\n"), ""},
        {"unknown mount point 2.0", "GET /NONE HTTP/1.1\r\nNtrip-Version: Ntrip/2.0\r\n\r\n",
         serving::ErrorAnswer(NtripVersion::k2, 404, "BASE"), ""},
        {"wrong password", "GET /BASE HTTP/1.0\r\nAuthorization: Basic Ym9iOndyb25n\r\n\r\n",
         serving::ErrorAnswer(NtripVersion::k1, 401, "BASE"), "wrong user or password"},
        {"malformed", "SOURCE secret /BASE\r\n\r\n", "", "malformed request"},
        {"oversized", "GET /BASE HTTP/1.0\r\nX: " + std::string(9000, 'a'), "",
         "request over 8192 bytes"},
    };
    Make(ServerOptions::Kind::kNtrip, 32, "bob");
    for (const Case& c : cases) {
        m_lines.clear();
        Client client(false, m_server->Port());
        client.Write(c.request);
        ASSERT_TRUE(RunUntil([&] { return client.Read(); })) << c.name;
        EXPECT_EQ(client.Received(), c.answer) << c.name;
        if (*c.line) {
            EXPECT_TRUE(Said(c.line)) << c.name;
        }
    }
    EXPECT_EQ(m_server->ClientCount(), 0u);
}

TEST_F(StreamServerTest, SlowRequestAndOneClientTooManyAreClosed) {
    Make(ServerOptions::Kind::kNtrip, 1);
    Client first(false, m_server->Port());
    first.Write("GET /BASE HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == 1; }));
    Client second(false, m_server->Port());
    ASSERT_TRUE(RunUntil([&] { return second.Read(); }));
    EXPECT_EQ(second.Received(), serving::ErrorAnswer(serving::NtripVersion::k1, 503, "BASE"));
    EXPECT_TRUE(Said("refused: 1 clients already"));

    first.Close();
    ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == 0; }));
    Client slow(false, m_server->Port());
    slow.Write("GET /BASE HTTP/1.0\r\n");
    m_loop.RunUntil([] { return false; }, 100ms);
    m_server->OnTick(serving::Clock::now() + StreamServer::kRequestLimit + 1s);
    ASSERT_TRUE(RunUntil([&] { return slow.Read(); }));
    EXPECT_TRUE(Said("request not complete in 10 s"));
}

TEST_F(StreamServerTest, AStalledClientLosesOnlyItsOwnChunksAndIsDropped) {
    Make(ServerOptions::Kind::kTcp, 200);
    Client stalled(false, m_server->Port(), 4096);
    std::vector<std::unique_ptr<Client>> others;
    for (int i = 0; i < 100; ++i) {
        // Accepted as they come: the listener's backlog is shorter than the crowd.
        others.push_back(std::make_unique<Client>(i % 2, m_server->Port()));
        ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == others.size() + 1; }));
    }
    ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == 101; }));
    // 5000-byte chunks of whole frames, well past what the stalled client's queue holds.
    const auto stream = MakeStream(20);
    std::string bytes;
    while (bytes.size() < 1200 * 1000) bytes += stream.bytes;
    std::size_t fed = 0;
    for (std::size_t pos = 0; pos < bytes.size(); pos += 5000) {
        const auto part = bytes.substr(pos, 5000);
        fed += part.size();
        m_server->Send({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()},
                       serving::Clock::now());
        // The readers keep up, as rovers do at 10 Hz.
        ASSERT_TRUE(RunUntil([&] {
            bool all = true;
            for (auto& other : others)
                all = (other->Read(), all && other->Received().size() >= fed);
            return all;
        }));
    }
    for (auto& other : others) ASSERT_EQ(other->Received(), bytes);
    EXPECT_GT(m_server->DroppedChunks(), 0u);
    // Its losses are said at once and then once a minute, for it alone.
    const auto behind = [this] {
        return std::count_if(m_lines.begin(), m_lines.end(), [](const std::string& line) {
            return line.find("falls behind") != std::string::npos;
        });
    };
    const auto t0 = serving::Clock::now();
    m_server->OnTick(t0);
    EXPECT_EQ(behind(), 1);
    Feed(bytes.substr(0, 50000), 5000);
    m_server->OnTick(t0 + 5s);
    EXPECT_EQ(behind(), 1) << "within the minute";
    m_server->OnTick(t0 + 1min);
    EXPECT_EQ(behind(), 2);
    EXPECT_TRUE(Said("10 chunks (50000 bytes) dropped"));
    m_server->OnTick(serving::Clock::now() + StreamServer::kStallLimit + 1s);
    EXPECT_EQ(m_server->ClientCount(), 100u);
    EXPECT_TRUE(Said("took nothing for 30 s"));
}

// An NTRIP 2.0 client over TLS on its own thread, trusting caFile: it reads the answer and
// the stream until it has `want` bytes of the body or the bound passes.
class TlsClient {
  public:
    TlsClient(std::uint16_t port, std::string caFile, std::size_t want)
        : m_thread([this, port, caFile, want] { Run(port, caFile, want); }) {}
    ~TlsClient() { m_thread.join(); }
    bool Done() const { return m_done; }
    const std::string& Received() const { return m_received; }  // once Done
    platform::TlsFailure Failure() const { return m_failure; }  // once Done

  private:
    void Run(std::uint16_t port, const std::string& caFile, std::size_t want) {
        const platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto session =
            ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::fcntl(fd.Get(), F_SETFL, O_NONBLOCK) == 0
                ? platform::TlsSession::Create(fd.Get(), "localhost", {caFile}, &m_failure)
                : nullptr;
        if (session) m_failure = session->Handshake(kBound);
        const std::string request =
            "GET /BASE HTTP/1.1\r\nHost: localhost\r\nNtrip-Version: Ntrip/2.0\r\n\r\n";
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        std::size_t sent = 0;
        const auto head = serving::StreamAnswer(serving::NtripVersion::k2);
        while (session && m_failure == platform::TlsFailure::kNone &&
               std::chrono::steady_clock::now() < deadline) {
            if (sent < request.size()) {
                const ssize_t n = session->Send(request.data() + sent, request.size() - sent);
                if (n > 0) sent += std::size_t(n);
            }
            char buffer[16384];
            const ssize_t n = session->Receive(buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN)) break;
            if (n > 0) m_received.append(buffer, std::size_t(n));
            if (m_received.size() > head.size() &&
                Decoded(m_received.substr(head.size())).size() >= want) {
                break;
            }
            if (n < 0) {
                pollfd p{fd.Get(), POLLIN, 0};
                ::poll(&p, 1, 50);
            }
        }
        m_done = true;
    }

    std::string m_received;
    platform::TlsFailure m_failure = platform::TlsFailure::kHandshake;
    std::atomic<bool> m_done{false};
    std::thread m_thread;  // last: it starts once the rest is made
};

TEST_F(StreamServerTest, TlsCasterServesTheStreamByteExact) {
    testsupport::TempDir dir;
    testsupport::TestCertificates ca(dir.Str(), "local");
    const auto files = ca.Issue("caster", {"localhost", "127.0.0.1"});
    ServerOptions options;
    options.tls = true;
    options.certificateFile = files.certificate;
    options.keyFile = files.key;
    ASSERT_TRUE(MakeWith(options));
    EXPECT_TRUE(Said("with TLS"));

    const auto stream = MakeStream(60);
    TlsClient client(m_server->Port(), ca.CaFile(), stream.bytes.size());
    ASSERT_TRUE(RunUntil([&] { return m_server->ClientCount() == 1 || client.Done(); }));
    Feed(stream.bytes, 700);
    ASSERT_TRUE(RunUntil([&] { return client.Done(); }));
    ASSERT_EQ(client.Failure(), platform::TlsFailure::kNone);
    const auto head = serving::StreamAnswer(serving::NtripVersion::k2);
    ASSERT_GT(client.Received().size(), head.size());
    EXPECT_EQ(client.Received().substr(0, head.size()), head);
    EXPECT_EQ(Decoded(client.Received().substr(head.size())), stream.bytes);
}

// A caster asked for TLS that cannot serve it stays off, with the reason, and listens nowhere.
TEST_F(StreamServerTest, TlsCasterWithUnusableFilesStaysOff) {
    testsupport::TempDir dir;
    testsupport::TestCertificates ca(dir.Str(), "local");
    const auto good = ca.Issue("good", {"localhost"});
    const auto other = ca.Issue("other", {"localhost"});
    const auto expired =
        ca.Issue("expired", {"localhost"}, -std::chrono::hours(48), -std::chrono::hours(24));
    const auto notPem = (dir.Path() / "not.pem").string();
    std::ofstream(notPem) << "not a certificate\n";
    struct Case {
        const char* name;
        std::string certificate, key;
        const char* line;
    };
    const Case cases[] = {
        {"no files", "", "", "off: TLS needs a certificate file and a key file"},
        {"missing certificate", (dir.Path() / "none.pem").string(), good.key,
         "cannot be read: No such file"},
        {"not PEM", notPem, good.key, "off: no PEM certificate in"},
        {"key not PEM", good.certificate, notPem, "off: no PEM private key"},
        {"key of another certificate", good.certificate, other.key, "is not the key of"},
        {"expired", expired.certificate, expired.key, "expired on"},
    };
    for (const Case& c : cases) {
        m_lines.clear();
        ServerOptions options;
        options.tls = true;
        options.certificateFile = c.certificate;
        options.keyFile = c.key;
        EXPECT_FALSE(MakeWith(options)) << c.name;
        EXPECT_EQ(m_server->Port(), 0) << c.name;
        EXPECT_TRUE(Said(c.line)) << c.name << ": " << (m_lines.empty() ? "" : m_lines.back());
    }
}

}  // namespace
