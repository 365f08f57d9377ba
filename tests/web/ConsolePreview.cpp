// The console without a station, to look at in a browser: the routes and pages served on a
// loopback port for a station that relays the demo stream (ten minutes of it already seen,
// with one silence and one message gone late), its counters growing as time goes. Prints
// "port N" once it listens, and stops by itself after --seconds (300 unless told). User
// admin, password "preview" unless --password says otherwise; --lang en for the English
// pages. For the browser test and the screenshots.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Translate.h"
#include "rtcm/StreamMonitor.h"
#include "settings/PasswordHash.h"
#include "tools/DemoStream.h"
#include "web/StreamJson.h"
#include "web/WebConsole.h"
#include "web/server/HttpServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr long kHistorySeconds = 600;
constexpr long kSilenceStart = 230;  // seconds into the history; 40 s without a byte
constexpr long kSilenceEnd = 270;
// The GLONASS biases stop 40 s before the present: the table shows a late message.
constexpr long kBiasesStop = kHistorySeconds - 40;

// The frames of bytes without those of one message number.
std::string WithoutMessage(const std::string& bytes, int number) {
    std::string kept;
    for (std::size_t at = 0; at + 6 <= bytes.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        const std::size_t size = 3 + (((byte(1) & 0x03u) << 8) | byte(2)) + 3;
        if (static_cast<int>((byte(3) << 4) | (byte(4) >> 4)) != number) {
            kept += bytes.substr(at, size);
        }
        at += size;
    }
    return kept;
}

// The settings of a station like the one relaying: an NTRIP source, a caster, one more.
settings::StelvaneSettings StationSettings() {
    settings::StelvaneSettings s;
    s.nCommType = 3;
    s.strComPort = "/dev/ttyUSB0";
    s.strComBaud = "115200";
    s.strNetworkIP = "ntrip.example.net";
    s.strNetworkPort = "2101";
    s.strNetworkUser = "station";
    s.strNetworkPassword = "source secret";
    s.strNetworkMountPoint = "RTCM3_BASE";
    s.strOutputServerIP = "caster.example.org";
    s.strOutputServerPort = "2101";
    s.strOutputServerUser = "base";
    s.strOutputServerPassword = "caster secret";
    s.strOutputServerMountpoint = "BASE";
    return s;
}

settings::ExtraSettings ExtraSettings() {
    settings::ExtraSettings s;
    settings::ExtraOutputSettings backup;
    backup.strHost = "10.20.0.7";
    backup.strUser = "base";
    backup.strPassword = "backup secret";
    backup.strMountpoint = "BASE2";
    backup.strProtocol = "ntrip2";
    s.outputs.push_back(backup);
    s.web.bEnabled = 1;
    return s;
}

// The station: the demo stream fed second by second up to the present.
class PreviewStation {
  public:
    PreviewStation() : m_start(Clock::now() - std::chrono::seconds(kHistorySeconds)) {}

    web::StatusSnapshot Snapshot() {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        while (m_start + std::chrono::seconds(m_fed) <= now) Feed(m_fed++);
        web::StatusSnapshot s;
        s.running = true;
        const auto total = m_monitor.Health(now).totalBytes;
        const double age = std::chrono::duration<double>(now - m_lastFeed).count();
        s.input = {"ntrip-client", "ntrip.example.net:2101/RTCM3_BASE", "connected", total, age};
        s.outputs = {
            {"BASE@caster.example.org:2101", true, "logged-in", true, total - 212, 0, "ICY 200 OK",
             1},
            {"BASE2@10.20.0.7:2101", false, "waiting", false, 3'412'880, 18'944,
             "连接失败: 拒绝连接", 4},
        };
        s.events = m_events;
        s.stationSettings = StationSettings();
        s.extraSettings = ExtraSettings();
        s.streamJson = web::StreamJson(m_monitor, now);
        return s;
    }

  private:
    void Feed(long second) {
        const Clock::time_point at = m_start + std::chrono::seconds(second);
        const auto epoch =
            std::chrono::system_clock::now() - std::chrono::seconds(kHistorySeconds - second);
        if (second >= kSilenceStart && second < kSilenceEnd) return;
        std::string bytes = tools::MakeDemoStationSecond(epoch, second);
        if (second >= kBiasesStop) bytes = WithoutMessage(bytes, 1230);
        m_monitor.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, at);
        m_lastFeed = at;
    }

    std::mutex m_mutex;
    const Clock::time_point m_start;
    long m_fed = 0;
    Clock::time_point m_lastFeed{};
    rtcm::StreamMonitor m_monitor;
    const std::vector<std::string> m_events = {
        "2026-12-16 06:00:01 stelvaned: Stelvane，1.0 版",
        "2026-12-16 06:00:01 输入: NTRIP客户端 ntrip.example.net:2101/RTCM3_BASE",
        "2026-12-16 06:00:02 输入: 状态: 已连接",
        "2026-12-16 06:00:02 主输出: 参考站BASE连接NtripCaster服务器(caster.example.org:2101)成功!",
        "2026-12-16 06:00:02 主输出: 参考站BASE登录NtripCaster服务器成功!",
        "2026-12-16 06:00:03 输出 1: 参考站BASE2连接NtripCaster服务器(10.20.0.7:2101)失败: "
        "拒绝连接!",
        "2026-12-16 06:00:03 输出 1: 状态: 连接失败，等待至06:00:13",
        "2026-12-16 06:00:12 数据流：1006(10 秒) 1033(10 秒) 1077(1.0 秒) 1087(1.0 秒) "
        "1097(1.0 秒) 1127(1.0 秒) 1230(10 秒)；基准站 2001",
        "2026-12-16 06:03:50 输入: 连接被断开",
        "2026-12-16 06:04:30 输入: 状态: 已连接",
        "2026-12-16 06:04:31 主输出: 参考站BASE断开连接!",
        "2026-12-16 06:04:33 主输出: 参考站BASE登录NtripCaster服务器成功!",
        "2026-12-16 06:09:41 输出 1: 参考站BASE2连接NtripCaster服务器(10.20.0.7:2101)失败: "
        "拒绝连接!",
    };
};

}  // namespace

int main(int argc, char** argv) {
    long seconds = 300;
    std::string password = "preview";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--password") == 0) password = argv[i + 1];
        if (std::strcmp(argv[i], "--lang") == 0 && std::strcmp(argv[i + 1], "en") == 0) {
            if (const auto problem = platform::UseLanguage(platform::Language::kEnglish)) {
                std::fprintf(stderr, "console-preview: %s\n", problem->c_str());
                return 1;
            }
        }
    }
    const std::optional<std::string> hash = settings::HashPassword(password);
    if (!hash) {
        std::fprintf(stderr, "console-preview: cannot hash the password\n");
        return 1;
    }
    PreviewStation station;
    web::WebConsole console({"admin", *hash, false, {}});
    std::mutex consoleMutex;  // the server may call from more than one thread
    web::HttpServer server([&](const web::Request& request) {
        const web::StatusSnapshot snapshot = station.Snapshot();
        const std::lock_guard lock(consoleMutex);
        return console.Answer(request, snapshot);
    });
    const std::string problem = server.Start({false, "127.0.0.1", 0});
    if (!problem.empty()) {
        std::fprintf(stderr, "console-preview: %s\n", problem.c_str());
        return 1;
    }
    std::printf("port %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    server.Stop();
    return 0;
}
