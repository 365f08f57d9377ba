// The station's own alerts, from stelvaned as it runs: a caster that goes away gives one
// "down" (command and webhook) After seconds later and one "up" once the station is logged
// in again for After seconds; an input that falls silent the same. Loopback only.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/EpollLoop.h"
#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"
#include "tests/alerts/WebhookReceiver.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/service/ServiceProcess.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"

namespace {

using namespace std::chrono_literals;
using servicetest::ServiceProcess;
using testsupport::TempDir;
using testsupport::TestCaster;

constexpr auto kBound = 30s;

class StelvanedAlerts : public ::testing::Test {
  protected:
    StelvanedAlerts() : m_config(m_dir.Str() + "/config") {
        settings::StelvaneSettings values;
        values.nCommType = 2;
        values.strNetworkIP = "127.0.0.1";
        values.strNetworkPort = std::to_string(m_source.Port());
        values.strOutputServerIP = "127.0.0.1";
        values.strOutputServerPort = std::to_string(m_caster.Port());
        values.strOutputServerPassword = "secret";
        values.strOutputServerMountpoint = "SVC";
        std::filesystem::create_directory(m_dir.Path() / "run");
        EXPECT_TRUE(settings::SaveSettingsFile(m_dir.Str() + "/run/Stelvane.cfg", values));
        settings::ExtraSettings extra;
        extra.alerts.nAfterSeconds = 3;
        extra.alerts.strCommand =
            "sh -c 'echo \"$STELVANE_EVENT $STELVANE_WHAT $STELVANE_STATION\" >> \"$0\"' '" +
            EventsFile() + "'";
        extra.alerts.strWebhook = m_receiver.Url();
        EXPECT_TRUE(settings::SaveExtraSettingsFile(m_dir.Str() + "/run/StelvaneExtra.cfg", extra));
    }

    std::string EventsFile() const { return m_dir.Str() + "/events.txt"; }
    std::string Events() const { return testsupport::ReadFile(EventsFile()); }

    // Runs the loop (reading the service's output) and feeds the station a few bytes every
    // 100 ms, so that its input never falls silent, until check holds; false after kBound.
    bool FeedUntil(nettest::RawPeer& source, const std::function<bool()>& check) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (std::chrono::steady_clock::now() < deadline) {
            if (check()) return true;
            source.SendAll(nettest::Pattern(64));
            m_loop.RunUntil([] { return false; }, 100ms);
        }
        return false;
    }

    TempDir m_dir;
    testsupport::UserConfigSandbox m_config;
    platform::EpollLoop m_loop;
    nettest::RawListener m_source;
    std::atomic<bool> m_away{false};
    TestCaster m_caster{[this](const std::string& request) {
        return m_away ? TestCaster::Refuse("ERROR - Mount Point Taken or Invalid\r\n")(request)
                      : TestCaster::Answer("ICY 200 OK\r\n")(request);
    }};
    alertstest::WebhookReceiver m_receiver{200};
};

TEST_F(StelvanedAlerts, OneDownWhenTheCasterGoesAndOneUpWhenItIsBack) {
    // The main output tries again only every 55 s: the test lets the station restart
    // instead (its source closes), which logs in at once.
    ServiceProcess service(m_loop, STELVANED_PATH,
                           {"--dir", m_dir.Str() + "/run", "--restart-delay-ms", "300"});
    ASSERT_TRUE(service.Started());
    auto source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    ASSERT_TRUE(service.WaitForOutput("uplink: 参考站SVC连接成功!", kBound)) << service.Out();
    EXPECT_TRUE(servicetest::MappedFiles(service.Pid(), {"libcurl"}).empty())
        << "libcurl is loaded by the first webhook, not before";

    m_away = true;
    m_caster.CloseAll();
    ASSERT_TRUE(FeedUntil(*source, [&] { return Events() == "down main SVC\n"; }))
        << Events() << service.Out();
    const auto posts = m_receiver.WaitFor(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].body.starts_with("{\"event\":\"down\",\"what\":\"main\",\"text\":"))
        << posts[0].body;
    EXPECT_TRUE(posts[0].body.ends_with(",\"station\":\"SVC\"}")) << posts[0].body;
    EXPECT_TRUE(service.WaitForOutput("alert: down main: command exit 0 webhook answered", kBound))
        << service.Out();

    m_away = false;
    source->Close();
    source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    ASSERT_TRUE(FeedUntil(*source, [&] { return Events() == "down main SVC\nup main SVC\n"; }))
        << Events() << service.Out();
    EXPECT_EQ(m_receiver.WaitFor(2).size(), 2u);
    EXPECT_TRUE(m_receiver.Posts().back().body.starts_with("{\"event\":\"up\",\"what\":\"main\""));

    // The input falls silent, then the bytes come again.
    ASSERT_TRUE(m_loop.RunUntil([&] { return Events().ends_with("down input SVC\n"); }, kBound))
        << Events() << service.Out();
    ASSERT_TRUE(FeedUntil(*source, [&] { return Events().ends_with("up input SVC\n"); }))
        << Events() << service.Out();
    EXPECT_EQ(Events(), "down main SVC\nup main SVC\ndown input SVC\nup input SVC\n");
    EXPECT_EQ(m_receiver.WaitFor(4).size(), 4u);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_EQ(service.Err(), "");
}

// An input that keeps falling silent for longer than After and coming back for less: one
// down, and one up once it has delivered for After seconds.
TEST_F(StelvanedAlerts, AFlappingInputAlertsOnce) {
    ServiceProcess service(m_loop, STELVANED_PATH, {"--dir", m_dir.Str() + "/run"});
    ASSERT_TRUE(service.Started());
    auto source = m_source.Accept(kBound);
    ASSERT_TRUE(source);
    ASSERT_TRUE(service.WaitForOutput("uplink: 参考站SVC连接成功!", kBound)) << service.Out();
    const auto feedFor = [&](std::chrono::milliseconds span) {
        const auto start = std::chrono::steady_clock::now();
        FeedUntil(*source, [&] { return std::chrono::steady_clock::now() - start >= span; });
    };
    feedFor(1s);
    for (int flap = 0; flap < 3; ++flap) {
        // Silent for longer than After, by more than the station's one-second looks miss.
        m_loop.RunUntil([] { return false; }, 6s);
        feedFor(1s);  // back, for less than After
    }
    EXPECT_EQ(Events(), "down input SVC\n") << service.Out();
    ASSERT_TRUE(FeedUntil(*source, [&] { return Events() == "down input SVC\nup input SVC\n"; }))
        << Events() << service.Out();
    EXPECT_EQ(m_receiver.WaitFor(2).size(), 2u);

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
}

}  // namespace
