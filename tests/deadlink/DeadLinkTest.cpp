// Links that die without a word. stelvaned, its input source and a test caster run in a
// network namespace of the test's own; nftables then drops every packet of one established
// connection (the caster's or the input's) while new connections pass, as when a mobile
// modem or a home router changes its address. The relay must notice within the link limits
// and, for the caster, log in again with data; nothing doubled or reordered reaches the
// caster on any connection. Each case prints its measured times.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "settings/StelvaneSettings.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/deadlink/LinkCutter.h"
#include "tests/deadlink/NetworkSandbox.h"
#include "tests/faults/FramePump.h"
#include "tests/faults/SequencedFrames.h"
#include "tests/service/ServiceProcess.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr auto kStartBound = 20s;
constexpr unsigned kServerPort = 40123;  // mode 1's listening port; the namespace is ours

enum class Victim { kCasterLink, kInputLink };

struct DeadLinkCase {
    const char* name;
    int mode;                               // the input: 1 TCP server, 2 TCP client
    Victim victim;                          // the connection that dies
    bool inputIdle;                         // the source falls silent just before the link dies
    std::optional<Seconds> comesBack;       // the link lives again after this long
    std::vector<const char*> failureTexts;  // one of them is printed when the death is noticed
    Seconds failureLimit;                   // from the death to that text
    Seconds loginLimit;  // from the death to the next caster login with data; 0: none
};

const DeadLinkCase kCases[] = {
    {"CasterLinkDiesWhileDataFlow",
     2,
     Victim::kCasterLink,
     false,
     std::nullopt,
     {"uplink: 发送失败，断开参考站", "uplink: 读取错误,参考站"},
     30s,
     90s},
    {"CasterLinkDiesWhileInputIdle",
     2,
     Victim::kCasterLink,
     true,
     std::nullopt,
     {"uplink: 发送失败，断开参考站", "uplink: 读取错误,参考站"},
     45s,
     90s},
    {"CasterLinkComesBackAfter20s", 2, Victim::kCasterLink, false, Seconds(20), {}, 0s, 90s},
    {"InputPeerDiesInMode1",
     1,
     Victim::kInputLink,
     false,
     std::nullopt,
     {"event: 有客户端断开"},
     45s,
     0s},
    {"InputPeerDiesInMode2",
     2,
     Victim::kInputLink,
     false,
     std::nullopt,
     {"event: 连接被断开"},
     45s,
     0s},
};

void PrintTo(const DeadLinkCase& c, std::ostream* out) {
    *out << c.name;
}

class DeadLink : public ::testing::TestWithParam<DeadLinkCase> {
  protected:
    void SetUp() override {
        // Everything the test makes from here on lives in the namespace.
        m_sandbox = std::make_unique<deadlinktest::NetworkSandbox>();
        if (!m_sandbox->Ready()) GTEST_SKIP() << "skipped: " << m_sandbox->Problem();
        m_loop = std::make_unique<platform::EpollLoop>();
        m_caster = std::make_unique<testsupport::TestCaster>(
            testsupport::TestCaster::Answer("ICY 200 OK\r\n"));
        m_listener = std::make_unique<nettest::RawListener>();
        // 1 Hz, two frames of 40 to 1000 bytes a tick: about 1000 bytes a second.
        m_pump = std::make_unique<faulttest::FramePump>(*m_loop, 1s, 2);
        WriteSettings(GetParam().mode);
    }

    void TearDown() override {
        m_cutter.Restore();
        if (m_service) {
            m_service->Signal(SIGTERM);
            m_service->WaitExit(15s);
        }
    }

    void WriteSettings(int mode) {
        settings::StelvaneSettings values;
        values.nCommType = mode;
        values.strComPort = "COM1";
        values.strComBaud = "115200";
        values.strNetworkIP = "127.0.0.1";
        values.strNetworkPort = std::to_string(mode == 1 ? kServerPort : m_listener->Port());
        values.strOutputServerIP = "127.0.0.1";
        values.strOutputServerPort = std::to_string(m_caster->Port());
        values.strOutputServerUser = "base";
        values.strOutputServerPassword = "secret";
        values.strOutputServerMountpoint = "DEAD";
        std::filesystem::create_directory(m_dir.Path() / "run");
        ASSERT_TRUE(settings::SaveSettingsFile(m_dir.Str() + "/run/Stelvane.cfg", values));
    }

    // Starts the service and connects its input to the pump; the local port of the input
    // connection on the source's side is the one to cut for an input death.
    void StartRelay() {
        m_service = std::make_unique<servicetest::ServiceProcess>(
            *m_loop, STELVANED_PATH, std::vector<std::string>{"--dir", m_dir.Str() + "/run"});
        ASSERT_TRUE(m_service->Started());
        if (GetParam().mode == 2) {
            m_source = m_listener->Accept(kStartBound);
        } else {
            m_loop->RunUntil(
                [&] {
                    auto peer = nettest::RawPeer::Connect(kServerPort);
                    if (peer.Fd() >= 0) m_source.emplace(std::move(peer));
                    return m_source.has_value();
                },
                kStartBound);
        }
        ASSERT_TRUE(m_source) << m_service->Out() << m_service->Err();
        m_pump->Attach(m_source->Fd());
        ASSERT_TRUE(WaitFor([&] { return m_caster->DataSize(0) > 0; }, kStartBound))
            << "no data reached the caster\n"
            << m_service->Out() << m_service->Err();
    }

    bool WaitFor(const std::function<bool()>& pred, Seconds limit) {
        return m_loop->RunUntil(pred, std::chrono::duration_cast<std::chrono::milliseconds>(limit));
    }

    // The ephemeral port of the input connection, which no other connection shares: the
    // source's own in mode 1, the service's (the source's peer) in mode 2.
    unsigned InputPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        const int ok = GetParam().mode == 1 ? ::getsockname(m_source->Fd(), raw, &length)
                                            : ::getpeername(m_source->Fd(), raw, &length);
        return ok == 0 ? ntohs(address.sin_port) : 0;
    }

    bool FailurePrinted(std::size_t from) const {
        for (const char* text : GetParam().failureTexts) {
            if (m_service->Out().find(text, from) != std::string::npos) return true;
        }
        return false;
    }

    // A caster session after the first that has received data.
    bool LoggedInAgainWithData() const {
        for (std::size_t s = 1; s < m_caster->Sessions(); ++s) {
            if (m_caster->DataSize(s) > 0) return true;
        }
        return false;
    }

    testsupport::TempDir m_dir;
    testsupport::UserConfigSandbox m_config{m_dir.Str() + "/config"};
    std::unique_ptr<deadlinktest::NetworkSandbox> m_sandbox;
    std::unique_ptr<platform::EpollLoop> m_loop;
    std::unique_ptr<testsupport::TestCaster> m_caster;
    std::unique_ptr<nettest::RawListener> m_listener;
    std::unique_ptr<faulttest::FramePump> m_pump;
    std::optional<nettest::RawPeer> m_source;
    std::unique_ptr<servicetest::ServiceProcess> m_service;
    deadlinktest::LinkCutter m_cutter;
};

TEST_P(DeadLink, IsNoticedAndRecovered) {
    const DeadLinkCase& c = GetParam();
    StartRelay();
    if (HasFatalFailure()) return;
    const std::size_t printed = m_service->Out().size();
    if (c.inputIdle) m_pump->Detach();

    const unsigned port = c.victim == Victim::kCasterLink
                              ? deadlinktest::LocalPortOfConnectionTo(m_caster->Port())
                              : InputPort();
    ASSERT_NE(port, 0u);
    ASSERT_TRUE(m_cutter.Cut(port)) << "nft could not add the rule";
    const auto death = Clock::now();
    if (c.victim == Victim::kInputLink) m_pump->Detach();  // the source has gone with its link

    if (c.comesBack) {
        WaitFor([] { return false; }, *c.comesBack);
        m_cutter.Restore();
    }
    if (!c.failureTexts.empty()) {
        ASSERT_TRUE(WaitFor([&] { return FailurePrinted(printed); }, c.failureLimit + 10s))
            << m_service->Out() << m_service->Err();
        const Seconds noticed = Clock::now() - death;
        std::printf("[ %s ] failure printed %.1f s after the link died\n", c.name, noticed.count());
        EXPECT_LE(noticed, c.failureLimit);
    }
    if (c.loginLimit > 0s) {
        if (c.inputIdle) m_pump->Attach(m_source->Fd());
        const std::uint64_t before = m_caster->DataSize(0);
        // A link that came back may simply carry on; otherwise a new login must bring data.
        const bool flowing = WaitFor(
            [&] {
                return LoggedInAgainWithData() ||
                       (c.comesBack && m_caster->Sessions() == 1 && m_caster->DataSize(0) > before);
            },
            c.loginLimit + 10s);
        ASSERT_TRUE(flowing) << m_service->Out() << m_service->Err();
        const Seconds relogin = Clock::now() - death;
        std::printf("[ %s ] data at the caster again %.1f s after the link died (%zu logins)\n",
                    c.name, relogin.count(), m_caster->Sessions());
        EXPECT_LE(relogin, c.loginLimit);
    }

    std::vector<std::string> sessions;
    for (std::size_t s = 0; s < m_caster->Sessions(); ++s) sessions.push_back(m_caster->Data(s));
    EXPECT_EQ(faulttest::CheckSessions(sessions), "") << "a byte was doubled, reordered or foreign";
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadLink, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
