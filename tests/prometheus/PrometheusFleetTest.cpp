// A real Prometheus (Debian's) with the shipped scrape configuration, scraping two stelvaned
// that relay the demo stream each to a test caster: its HTTP API answers
// stelvane_output_connected for both stations, and 0 for one once its caster has gone. And
// the shipped Grafana dashboard is JSON. Loopback only; every wait bounded. Skipped when
// prometheus is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/EpollLoop.h"
#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/service/ServiceProcess.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"
#include "tools/DemoStream.h"
#include "web/JsonReader.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using servicetest::ServiceProcess;
using testsupport::TempDir;
using testsupport::TestCaster;

constexpr auto kBound = 60s;
const std::string kShipped = STELVANE_PACKAGING_DIR "/prometheus";

bool HavePrometheus() {
    return std::system("command -v prometheus >/dev/null 2>&1") == 0;
}

// One GET to 127.0.0.1:port, everything the server sends until it closes; empty when it
// could not be sent.
std::string Get(unsigned port, const std::string& target) {
    nettest::RawPeer peer = nettest::RawPeer::Connect(port);
    if (peer.Fd() < 0) return {};
    if (!peer.SendAll("GET " + target +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
        return {};
    }
    return peer.Read(1 << 20, 5s);
}

// A Prometheus of the test's own: started with a configuration file, stopped (SIGTERM, then
// SIGKILL after 10 s) and reaped by its pid when the object goes.
class PrometheusProcess {
  public:
    PrometheusProcess(const std::string& config, const std::string& data, unsigned port,
                      const std::string& log) {
        const std::vector<std::string> args = {
            "prometheus", "--config.file=" + config, "--storage.tsdb.path=" + data,
            "--web.listen-address=127.0.0.1:" + std::to_string(port), "--log.level=warn"};
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, "prometheus", &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PrometheusProcess() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < until;) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(20ms);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    bool Started() const { return m_pid > 0; }

  private:
    pid_t m_pid = 0;
};

// One station: its folder, its source (the test feeds it the demo stream), its caster and
// its console's port.
struct Station {
    std::string name;
    TempDir dir;
    nettest::RawListener source;
    std::unique_ptr<TestCaster> caster =
        std::make_unique<TestCaster>(TestCaster::Answer("ICY 200 OK\r\n"));
    unsigned webPort = nettest::UnusedPort();
    std::optional<nettest::RawPeer> feed;

    explicit Station(std::string n) : name(std::move(n)) {
        settings::StelvaneSettings values;
        values.nCommType = 2;
        values.strNetworkIP = "127.0.0.1";
        values.strNetworkPort = std::to_string(source.Port());
        values.strOutputServerIP = "127.0.0.1";
        values.strOutputServerPort = std::to_string(caster->Port());
        values.strOutputServerPassword = "secret";
        values.strOutputServerMountpoint = "M" + std::to_string(webPort);
        EXPECT_TRUE(settings::SaveSettingsFile(dir.Str() + "/Stelvane.cfg", values));
    }
};

// What the API answers for query: each result's station label and value.
std::map<std::string, std::string> Query(unsigned port, const std::string& query) {
    const std::string answer = Get(port, "/api/v1/query?query=" + query);
    const std::size_t body = answer.find("\r\n\r\n");
    if (body == std::string::npos) return {};
    const std::optional<web::JsonValue> json = web::ReadJson(answer.substr(body + 4));
    const web::JsonValue* data = json ? json->Find("data") : nullptr;
    const web::JsonValue* result = data ? data->Find("result") : nullptr;
    const auto* list = result ? std::get_if<web::JsonValue::Array>(&result->value) : nullptr;
    std::map<std::string, std::string> values;
    for (const web::JsonValue& sample : list ? *list : web::JsonValue::Array{}) {
        const web::JsonValue* metric = sample.Find("metric");
        const web::JsonValue* station = metric ? metric->Find("station") : nullptr;
        const web::JsonValue* unit = metric ? metric->Find("unit") : nullptr;
        const web::JsonValue* value = sample.Find("value");
        const auto* pair = value ? std::get_if<web::JsonValue::Array>(&value->value) : nullptr;
        if (!station || !unit || !pair || pair->size() != 2) continue;
        const std::string name = std::get<std::string>(station->value);
        if (std::get<std::string>(unit->value) != "stelvaned@" + name) continue;
        values[name] = std::get<std::string>((*pair)[1].value);
    }
    return values;
}

TEST(PrometheusFleet, ScrapesTwoStationsAndSeesOneLoseItsCaster) {
    if (!HavePrometheus()) GTEST_SKIP() << "prometheus (Debian's package) is not installed";
    TempDir work;
    testsupport::UserConfigSandbox config(work.Str() + "/config");
    platform::EpollLoop loop;
    Station north("north-01"), south("south-02");

    // The shipped files, with their paths in the test's folder and a scrape every second.
    std::string scrape = testsupport::ReadFile(kShipped + "/prometheus.yml");
    ASSERT_NE(scrape.find("scrape_interval: 15s"), std::string::npos);
    for (std::size_t at; (at = scrape.find("/etc/prometheus/")) != std::string::npos;) {
        scrape.replace(at, 16, work.Str() + "/");
    }
    scrape.replace(scrape.find("scrape_interval: 15s"), 20, "scrape_interval: 1s");
    testsupport::WriteFile(work.Path() / "prometheus.yml", scrape);
    std::filesystem::copy_file(kShipped + "/stelvane-rules.yml",
                               work.Path() / "stelvane-rules.yml");
    std::string targets;
    for (const Station* s : {&north, &south}) {
        targets += "- targets: ['127.0.0.1:" + std::to_string(s->webPort) + "']\n  labels:\n" +
                   "    station: " + s->name + "\n";
    }
    testsupport::WriteFile(work.Path() / "stelvane-stations.yml", targets);

    std::vector<std::unique_ptr<ServiceProcess>> services;
    for (Station* s : {&north, &south}) {
        services.push_back(std::make_unique<ServiceProcess>(
            loop, STELVANED_PATH,
            std::vector<std::string>{"--dir", s->dir.Str(), "--web",
                                     "127.0.0.1:" + std::to_string(s->webPort)}));
        ASSERT_TRUE(services.back()->Started());
        s->feed = s->source.Accept(kBound);
        ASSERT_TRUE(s->feed);
    }
    const unsigned port = nettest::UnusedPort();
    std::filesystem::create_directory(work.Path() / "data");
    PrometheusProcess prometheus(work.Str() + "/prometheus.yml", work.Str() + "/data", port,
                                 work.Str() + "/prometheus.log");
    ASSERT_TRUE(prometheus.Started());

    // Feeds both stations a demo second every 100 ms until the API answers as expected.
    long second = 0;
    const auto until = [&](const std::map<std::string, std::string>& expected) {
        std::map<std::string, std::string> seen;
        for (const auto deadline = std::chrono::steady_clock::now() + kBound;
             std::chrono::steady_clock::now() < deadline;) {
            const std::string frames =
                tools::MakeDemoStationSecond(std::chrono::system_clock::now(), second++);
            for (Station* s : {&north, &south}) s->feed->SendAll(frames);
            loop.RunUntil([] { return false; }, 100ms);
            seen = Query(port, "stelvane_output_connected%7Boutput%3D%22main%22%7D");
            if (seen == expected) return true;
        }
        ADD_FAILURE() << "last answer: " << seen.size() << " stations; " << services[0]->Out()
                      << testsupport::ReadFile(work.Path() / "prometheus.log");
        return false;
    };
    ASSERT_TRUE(until({{"north-01", "1"}, {"south-02", "1"}}));
    // The stream's figures come through too.
    EXPECT_EQ(Query(port, "stelvane_rtcm_crc_errors_total").size(), 2u);

    south.caster.reset();  // the caster goes away; the station stays up
    ASSERT_TRUE(until({{"north-01", "1"}, {"south-02", "0"}}));

    for (auto& service : services) {
        service->Signal(SIGTERM);
        EXPECT_EQ(service->WaitExit(30s), 0) << service->Err();
    }
}

TEST(PrometheusFleet, TheDashboardIsJson) {
    const std::string dashboard = testsupport::ReadFile(kShipped + "/grafana-dashboard.json");
    const std::optional<web::JsonValue> json = web::ReadJson(dashboard);
    ASSERT_TRUE(json);
    const web::JsonValue* panels = json->Find("panels");
    ASSERT_TRUE(panels);
    EXPECT_EQ(std::get<web::JsonValue::Array>(panels->value).size(), 3u);
}

}  // namespace
