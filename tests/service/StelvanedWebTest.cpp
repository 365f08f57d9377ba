// The web console served by stelvaned while it relays: /healthz in each state a probe sees,
// /api/status read back, the console's password hashed in the file at start, an address
// other computers reach refused without a password, HTTPS with a good certificate and key
// and a bad pair refused, and SIGTERM while a client polls (503 "closing" until the server
// goes, exit status 0).
// Loopback only; every wait bounded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Base64.h"
#include "platform/EpollLoop.h"
#include "platform/UniqueFd.h"
#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/service/ServiceProcess.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/HttpsClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"
#include "tests/support/TestCertificates.h"
#include "web/StatusSnapshot.h"

namespace {

using namespace std::chrono_literals;
using servicetest::MappedFiles;
using servicetest::ServiceProcess;
using testsupport::TempDir;

// Starts the stelvaned binary as a child process, with a loopback source and a test caster, and
// checks its web console from outside. Plain GETs go over raw sockets through Get, and HTTPS
// exchanges go through the test support client. The tests also read the service's stdout and
// stderr and see which shared libraries its process maps. The fixture writes the run settings and
// the console's extra settings before each test, and a test may overwrite the extra file before it
// starts the service. Every wait is bounded by kBound, and every test ends with SIGTERM and an
// expected exit status of 0.
constexpr auto kBound = 15s;
// Output line the relaying tests wait for after they accept the source connection and before they
// send data through it.
constexpr const char* kConnected = "uplink: 参考站SVC连接成功!";

// Result of Get. status stays 0 whenever no HTTP/1.1 status line and header end came back, which
// the tests read as nothing answering on the port.
struct HttpAnswer {
    int status = 0;  // 0: no answer
    std::string body;
};

// One GET on a new connection to 127.0.0.1:port, read until the server closes it (5 s at
// most); authorization is "user:password" for HTTP Basic, or empty.
HttpAnswer Get(unsigned port, const std::string& path, const std::string& authorization = {}) {
    // The address is always loopback, so these requests never leave the machine.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Five-second receive and send timeouts bound each blocking call below. A server that accepts
    // but never answers or closes makes recv fail, which ends the read loop instead of hanging the
    // test.
    const timeval timeout{5, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    // Connection: close asks the server to close after its answer, and that close is what normally
    // ends the read loop.
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!authorization.empty()) {
        // The header carries the Base64 of the whole user:password string as given, for example
        // admin:open sesame.
        request += "Authorization: Basic " + common::Base64Encode(authorization) + "\r\n";
    }
    request += "\r\n";
    // A short send counts as no answer. MSG_NOSIGNAL makes a peer that already closed give an
    // error return rather than a SIGPIPE that would kill the test.
    if (::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return {};
    }
    std::string answer;
    char buffer[4096];
    // Reads until recv returns 0 (the server closed) or -1 (timeout or error), then parses
    // whatever arrived by then.
    for (ssize_t n; (n = ::recv(fd.Get(), buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
    const std::size_t end = answer.find("\r\n\r\n");
    // A reply that does not start with an HTTP/1.1 status line, or that was cut off before the
    // blank line, gives status 0.
    if (!answer.starts_with("HTTP/1.1 ") || end == std::string::npos) return {};
    // The code starts right after the 9 characters of "HTTP/1.1 ", and atoi stops at the next
    // blank, so "HTTP/1.1 503 Service Unavailable" gives 503. The body is everything after the
    // blank line, with no Content-Length or chunk handling.
    return {std::atoi(answer.c_str() + 9), answer.substr(end + 4)};
}

// Returns the whole file as text. A file that cannot be opened gives an empty string, because
// nothing is read into the stream.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A service directory with a mode-2 run (input from the test's source, output to its caster)
// and the console's password written in the clear, as a user would by hand.
class StelvanedWeb : public ::testing::Test {
  protected:
    // m_dir is declared before m_config, so it is built first, as it must be, because members are
    // built in declaration order and m_config's path comes from m_dir. m_source and m_caster are
    // also built before this body runs, so their ports are already known here.
    StelvanedWeb() : m_config(m_dir.Str() + "/config") {
        settings::StelvaneSettings values;
        values.nCommType = 2;
        values.strNetworkIP = "127.0.0.1";
        values.strNetworkPort = std::to_string(m_source.Port());
        values.strOutputServerIP = "127.0.0.1";
        values.strOutputServerPort = std::to_string(m_caster.Port());
        values.strOutputServerUser = "base";
        values.strOutputServerPassword = "secret";
        values.strOutputServerMountpoint = "SVC";
        // The service is pointed at this run folder with --dir, so both settings files go there.
        std::filesystem::create_directory(m_dir.Path() / "run");
        EXPECT_TRUE(settings::SaveSettingsFile(m_dir.Str() + "/run/Stelvane.cfg", values));
        settings::ExtraSettings extra;
        // The password is stored in the clear here. The first test checks that the running service
        // has replaced it with an argon2id hash.
        extra.web.strPassword = "open sesame";
        EXPECT_TRUE(settings::SaveExtraSettingsFile(ExtraPath(), extra));
    }

    // Each test that needs other console settings overwrites this file before it starts the
    // service.
    std::string ExtraPath() const { return m_dir.Str() + "/run/StelvaneExtra.cfg"; }

    ServiceProcess StartService(const std::string& listen, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--dir", m_dir.Str() + "/run", "--web", listen};
        args.insert(args.end(), more.begin(), more.end());
        return ServiceProcess(m_loop, STELVANED_PATH, args);
    }

    // Asks until check holds, the service's output read meanwhile; false after kBound.
    bool Eventually(const std::function<bool()>& check) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (check()) return true;
            // The check runs before each wait, so a condition that already holds returns at once.
            // RunUntil with a predicate that is never true serves the loop for the full 100 ms
            // between checks.
            m_loop.RunUntil([] { return false; }, 100ms);
        }
        return false;
    }

    // Asks /api/status with the console's password. Any status other than 200, including no answer
    // at all, gives nullopt.
    std::optional<web::StatusSnapshot> Status() {
        const HttpAnswer answer = Get(m_webPort, "/api/status", "admin:open sesame");
        if (answer.status != 200) return std::nullopt;
        return web::ReadStatusJson(answer.body);
    }

    TempDir m_dir;
    testsupport::UserConfigSandbox m_config;
    platform::EpollLoop m_loop;
    // The source the service connects to for its input. Each test accepts that connection itself,
    // when it wants input to begin.
    nettest::RawListener m_source;
    // The caster answers the service's login with ICY 200 OK. DataSize(0) is polled to see the
    // relayed bytes arrive.
    testsupport::TestCaster m_caster{testsupport::TestCaster::Answer("ICY 200 OK\r\n")};
    // The port is chosen before the service starts and handed to it through --web or the extra
    // file.
    unsigned m_webPort = nettest::UnusedPort();
};

// Walks /healthz through silent input, healthy relaying and a stopped run, and reads /api/status
// and /api/stream along the way.
TEST_F(StelvanedWeb, AnswersHealthAndStatusWhileRelaying) {
    // A long restart delay: once the source has gone, the run stays stopped for the probe.
    ServiceProcess service =
        StartService("127.0.0.1:" + std::to_string(m_webPort), {"--restart-delay-ms", "600000"});
    ASSERT_TRUE(service.Started());
    const std::string listening =
        "web: console on http://127.0.0.1:" + std::to_string(m_webPort) + "/";
    // The service prints the console's URL once it listens. The scheme is http because the extra
    // file sets no TLS.
    ASSERT_TRUE(service.WaitForOutput(listening, kBound)) << service.Out() << service.Err();

    // The console's HTTP module is loaded now, and libevent through it; serving plain HTTP,
    // neither its HTTPS half nor OpenSSL.
    std::vector<std::string> mapped =
        MappedFiles(service.Pid(), {"libstelvane-http.so", "libevent_core", "libevent_extra",
                                    "libstelvane-https", "libssl", "libcrypto"});
    // The found names are sorted before the comparison, so the order MappedFiles returns them in
    // does not matter. The first name keeps its .so ending, which sets it apart from the
    // libstelvane-https entry.
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(mapped,
              (std::vector<std::string>{"libevent_core", "libevent_extra", "libstelvane-http.so"}));

    // The password written in the clear is in the file only as its hash from now on.
    const std::string extra = ReadFile(ExtraPath());
    // Starting the service rewrote the extra file: the plain password is gone and an argon2id
    // encoded hash is in its place.
    EXPECT_EQ(extra.find("open sesame"), std::string::npos) << extra;
    EXPECT_NE(extra.find("$argon2id$"), std::string::npos) << extra;

    // Connected, but nothing has come in yet.
    const HttpAnswer silent = Get(m_webPort, "/healthz");
    EXPECT_EQ(silent.status, 503);
    EXPECT_EQ(silent.body, "input silent\n");

    // The source is accepted only now, so the silent check above ran while no byte could have come
    // in.
    auto source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    ASSERT_TRUE(service.WaitForOutput(kConnected, kBound)) << service.Out();
    // Waits until the main output shows logged in, so that the whole stream sent next should reach
    // the caster.
    ASSERT_TRUE(Eventually([&] {
        const auto status = Status();
        return status && status->outputs.at(0).loggedIn;
    }));
    const std::string stream = nettest::Pattern(5000);
    ASSERT_TRUE(source->SendAll(stream));
    // Relaying is confirmed on the caster's side before /healthz is asked, so the healthy answer
    // follows data that really flowed.
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_caster.DataSize(0) >= stream.size(); }, kBound));

    const HttpAnswer healthy = Get(m_webPort, "/healthz");
    EXPECT_EQ(healthy.status, 200);
    EXPECT_EQ(healthy.body, "ok\n");
    const auto status = Status();
    ASSERT_TRUE(status) << "no /api/status with the console's password";
    EXPECT_TRUE(status->running);
    EXPECT_EQ(status->input.mode, "tcp-client");
    EXPECT_EQ(status->input.peer, "127.0.0.1:" + std::to_string(m_source.Port()));
    EXPECT_EQ(status->input.state, "connected");
    // The same 5000 bytes are counted once on input and once on the single main output, with no
    // reconnect in between.
    EXPECT_EQ(status->input.bytesReceived, stream.size());
    ASSERT_TRUE(status->input.lastDataAgeSeconds);
    EXPECT_LT(*status->input.lastDataAgeSeconds, 60.0);
    ASSERT_EQ(status->outputs.size(), 1u);
    const web::OutputStatus& main = status->outputs[0];
    EXPECT_TRUE(main.main);
    EXPECT_EQ(main.state, "logged-in");
    EXPECT_EQ(main.bytesSent, stream.size());
    EXPECT_EQ(main.reconnects, 0u);
    // The event log must start with the service's starting line. The last entry only has to
    // contain ": ".
    ASSERT_FALSE(status->events.empty());
    EXPECT_NE(status->events.front().find("service: starting in"), std::string::npos);
    EXPECT_NE(status->events.back().find(": "), std::string::npos);
    // The stream view's figures come from the same bytes: none of them is an RTCM 3 frame.
    const HttpAnswer streamView = Get(m_webPort, "/api/stream", "admin:open sesame");
    EXPECT_EQ(streamView.status, 200);
    EXPECT_NE(streamView.body.find("\"totalBytes\":" + std::to_string(stream.size())),
              std::string::npos)
        << streamView.body.substr(0, 400);

    // Each of these must get 401 from /api/status. The third sends the start of the stored hash as
    // the password, so the file's contents do not work as a password.
    const struct {
        const char* name;
        std::string authorization;
    } kRefused[] = {{"no credentials", ""},
                    {"a wrong password", "admin:open"},
                    {"the password in the file, taken as typed", "admin:$argon2id$"}};
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Get(m_webPort, "/api/status", c.authorization).status, 401);
    }

    // The source goes: the run stops and stays stopped until the restart delay.
    source->Close();
    // /healthz turns to stopped once the run ends because the source closed. The 10-minute restart
    // delay keeps it there for the next call, which must still be a 503.
    EXPECT_TRUE(Eventually([&] { return Get(m_webPort, "/healthz").body == "stopped\n"; }))
        << service.Out();
    EXPECT_EQ(Get(m_webPort, "/healthz").status, 503);

    // Even with the run stopped, SIGTERM must give exit status 0 and nothing on stderr.
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_EQ(service.Err(), "");
}

TEST_F(StelvanedWeb, RefusesAnOpenAddressWithoutPasswordAndRelaysAllTheSame) {
    settings::ExtraSettings extra;
    extra.web.bEnabled = 1;
    extra.web.strListen = "0.0.0.0:" + std::to_string(m_webPort);
    ASSERT_TRUE(settings::SaveExtraSettingsFile(ExtraPath(), extra));
    ServiceProcess service(m_loop, STELVANED_PATH, {"--dir", m_dir.Str() + "/run"});
    ASSERT_TRUE(service.Started());
    auto source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    ASSERT_TRUE(service.WaitForOutput(kConnected, kBound)) << service.Out() << service.Err();
    const std::string stream = nettest::Pattern(3000);
    ASSERT_TRUE(source->SendAll(stream));
    EXPECT_TRUE(m_loop.RunUntil([&] { return m_caster.DataSize(0) >= stream.size(); }, kBound));

    // The warning quotes the listen address exactly as the file gives it.
    EXPECT_NE(
        service.Err().find("warning: web console off: Listen \"0.0.0.0:" +
                           std::to_string(m_webPort) + "\" is reachable from other computers"),
        std::string::npos)
        << service.Err();
    EXPECT_EQ(service.Out().find("web: console on"), std::string::npos) << service.Out();
    // Status 0 means that nothing gave an HTTP answer on the port. In the MappedFiles query below,
    // libc.so is a control that must be found, which shows the lookup works while none of the
    // console's libraries is mapped.
    EXPECT_EQ(Get(m_webPort, "/healthz").status, 0) << "something listens on the console's port";
    // Refused before anything of the console was loaded.
    EXPECT_EQ(MappedFiles(service.Pid(), {"libc.so", "libstelvane-http", "libevent"}),
              std::vector<std::string>{"libc.so"});

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
}

TEST_F(StelvanedWeb, ServesHttpsWithItsCertificateAndKey) {
    // Relative paths: in the folder of the settings files.
    testsupport::TestCertificates ca(m_dir.Str() + "/run", "station");
    const testsupport::CertificateFiles pair = ca.Issue("console", {"127.0.0.1"});
    ::chmod(pair.key.c_str(), 0600);
    settings::ExtraSettings extra;
    extra.web.strPassword = "open sesame";
    // bTls, with a certificate and key, makes the --web address serve HTTPS, and the printed URL
    // then starts with https.
    extra.web.bTls = 1;
    extra.web.strCertFile = "console.pem";
    extra.web.strKeyFile = "console.key";
    ASSERT_TRUE(settings::SaveExtraSettingsFile(ExtraPath(), extra));
    ServiceProcess service = StartService("127.0.0.1:" + std::to_string(m_webPort));
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(service.WaitForOutput(
        "web: console on https://127.0.0.1:" + std::to_string(m_webPort) + "/", kBound))
        << service.Out() << service.Err();

    auto source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    ASSERT_TRUE(service.WaitForOutput(kConnected, kBound)) << service.Out();
    const std::string stream = nettest::Pattern(3000);
    ASSERT_TRUE(source->SendAll(stream));
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_caster.DataSize(0) >= stream.size(); }, kBound));
    const std::string probe =
        "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    testsupport::HttpsResult healthz;
    // /healthz is retried over HTTPS until a 200 arrives, within kBound. The last failure and
    // answer are shown if it never comes.
    EXPECT_TRUE(Eventually([&] {
        healthz = testsupport::HttpsExchange(static_cast<int>(m_webPort), ca.CaFile(), probe);
        return healthz.answer.starts_with("HTTP/1.1 200 ");
    })) << healthz.failure
        << healthz.answer;
    EXPECT_TRUE(healthz.answer.ends_with("\r\n\r\nok\n")) << healthz.answer;

    // The session cookie goes back over HTTPS only.
    const std::string form = "user=admin&password=open+sesame";
    const testsupport::HttpsResult login = testsupport::HttpsExchange(
        static_cast<int>(m_webPort), ca.CaFile(),
        "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
        "application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form);
    ASSERT_TRUE(login.answer.starts_with("HTTP/1.1 200 ")) << login.failure << login.answer;
    const std::size_t cookie = login.answer.find("stelvane_session=");
    ASSERT_NE(cookie, std::string::npos) << login.answer;
    // The cookie's attributes are cut from its name to the end of that header line.
    const std::string attributes =
        login.answer.substr(cookie, login.answer.find("\r\n", cookie) - cookie);
    EXPECT_NE(attributes.find("; Secure"), std::string::npos) << attributes;
    // Exactly one mapping of the HTTPS module is expected once TLS is on.
    EXPECT_EQ(MappedFiles(service.Pid(), {"libstelvane-https"}).size(), 1u);
    // Plain HTTP on the console's port gets no answer.
    EXPECT_EQ(Get(m_webPort, "/healthz").status, 0);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_EQ(service.Err(), "");
}

// The certificate and the key come from two different pairs issued by the same CA and are given as
// full paths. The service must turn the console off and still relay.
TEST_F(StelvanedWeb, KeepsTheConsoleOffWithABadKeyAndRelaysAllTheSame) {
    testsupport::TestCertificates ca(m_dir.Str(), "station");
    const testsupport::CertificateFiles pair = ca.Issue("console", {"127.0.0.1"});
    const testsupport::CertificateFiles other = ca.Issue("other", {"127.0.0.1"});
    ::chmod(other.key.c_str(), 0600);
    settings::ExtraSettings extra;
    extra.web.strPassword = "open sesame";
    extra.web.bTls = 1;
    extra.web.strCertFile = pair.certificate;
    extra.web.strKeyFile = other.key;
    ASSERT_TRUE(settings::SaveExtraSettingsFile(ExtraPath(), extra));
    ServiceProcess service = StartService("127.0.0.1:" + std::to_string(m_webPort));
    ASSERT_TRUE(service.Started());
    auto source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    ASSERT_TRUE(service.WaitForOutput(kConnected, kBound)) << service.Out() << service.Err();
    const std::string stream = nettest::Pattern(3000);
    ASSERT_TRUE(source->SendAll(stream));
    EXPECT_TRUE(m_loop.RunUntil([&] { return m_caster.DataSize(0) >= stream.size(); }, kBound));

    EXPECT_NE(service.Err().find("warning: web console off: the key in " + other.key +
                                 " does not belong to the certificate in " + pair.certificate),
              std::string::npos)
        << service.Err();
    // The warning names both files but must not print any key material.
    EXPECT_EQ(service.Err().find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(service.Out().find("web: console on"), std::string::npos) << service.Out();
    EXPECT_EQ(Get(m_webPort, "/healthz").status, 0) << "something listens on the console's port";
    // An empty request is enough here, because the TLS handshake itself must fail.
    EXPECT_FALSE(
        testsupport::HttpsExchange(static_cast<int>(m_webPort), ca.CaFile(), "").handshake);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
}

// A client thread polls both endpoints with the console's password all through shutdown. Its
// counters are checked after the service has exited.
TEST_F(StelvanedWeb, ClosesOnSigtermWhileAClientPolls) {
    ServiceProcess service = StartService("127.0.0.1:" + std::to_string(m_webPort));
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(service.WaitForOutput("web: console on", kBound)) << service.Out() << service.Err();
    auto source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    // Sends some source data so the run has input while the client polls.
    ASSERT_TRUE(source->SendAll(nettest::Pattern(2000)));

    // Polls as fast as answers come until told to stop; the service goes meanwhile.
    std::atomic<bool> stop = false;
    // These are atomics because the client thread writes them while the test thread reads them.
    std::atomic<int> answered = 0;
    std::atomic<int> closing = 0;  // the 503 of a station that closes
    std::atomic<int> bad = 0;      // neither of those
    std::thread client([&] {
        while (!stop) {
            for (const char* path : {"/healthz", "/api/status"}) {
                const HttpAnswer answer = Get(m_webPort, path, "admin:open sesame");
                // A status of 0 is not counted, and once the listener is gone the thread keeps
                // trying until stop.
                if (answer.status == 0) continue;  // no longer listening
                ++answered;
                if (answer.status == 503 && answer.body == "closing\n") {
                    ++closing;
                } else if (answer.status != 200 && answer.status != 503) {
                    ++bad;
                }
            }
        }
    });
    // At least 20 answers must come before SIGTERM, so polling is shown to work before shutdown
    // starts.
    EXPECT_TRUE(Eventually([&] { return answered >= 20; }));
    service.Signal(SIGTERM);
    const auto status = service.WaitExit(kBound);
    // stop is set only after the service has exited, so the client polls through the whole
    // shutdown. The join comes before any counter is read.
    stop = true;
    client.join();
    EXPECT_EQ(status, 0) << service.Err();
    // Every answer during shutdown must still be a 200 or a 503.
    EXPECT_EQ(bad, 0);
    // The server stays through the dialog's close pause, answering without asking it.
    EXPECT_GT(closing, 0);
    // The stdout line that marks the end of shutdown.
    EXPECT_NE(service.Out().find("service: closed"), std::string::npos) << service.Out();
}

}  // namespace
