// The stelvaned executable as a user runs it: its command line and exit statuses, a mode-2
// relay to a caster byte for byte, the close path on SIGTERM and SIGINT, and the restart
// after the source has closed. Loopback only; every wait bounded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "settings/StelvaneSettings.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/service/ServiceProcess.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsFront.h"
#include "tools/DemoStream.h"
#include "tools/Rtcm3Messages.h"

namespace {

using namespace std::chrono_literals;
using servicetest::MappedFiles;
using servicetest::ServiceProcess;
using testsupport::TempDir;

constexpr auto kBound = 15s;
constexpr const char* kConnected = "uplink: 参考站SVC连接成功!";

std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the case's temporary folder
    int status;
    const char* out;  // expected in standard output ("" for none)
    const char* err;  // expected in the one line of standard error ("" for no line)
};

TEST(Stelvaned, CommandLineAndExitStatus) {
    const CommandLineCase kCases[] = {
        {"help", {"--help"}, 0, "usage: stelvaned [--dir DIR]", ""},
        {"unknown option", {"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
        {"--dir without a folder", {"--dir"}, 2, "", "--dir needs a directory"},
        {"DIR is a file", {"--dir", "@/file"}, 2, "", "is not a directory"},
        {"DIR cannot be created", {"--dir", "@/file/sub"}, 2, "", "cannot create the directory"},
        {"DIR not writable", {"--dir", "@/locked"}, 2, "", "is not writable"},
        {"bad restart delay", {"--restart-delay-ms", "soon"}, 2, "", "--restart-delay-ms"},
    };
    for (const CommandLineCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        testsupport::WriteFile(temp.Path() / "file", "not a folder");
        ::mkdir((temp.Str() + "/locked").c_str(), 0500);
        // Permission bits do not stop root; that case needs an ordinary user.
        if (std::string(c.name) == "DIR not writable" && ::geteuid() == 0) continue;

        std::vector<std::string> args = c.args;
        for (std::string& arg : args) {
            if (arg[0] == '@') arg = temp.Str() + arg.substr(1);
        }
        platform::EpollLoop loop;
        ServiceProcess service(loop, STELVANED_PATH, args);
        ASSERT_TRUE(service.Started());
        EXPECT_EQ(service.WaitExit(kBound), c.status);
        EXPECT_NE(service.Out().find(c.out), std::string::npos) << service.Out();
        if (*c.err) {
            EXPECT_EQ(CountLines(service.Err()), 1u) << service.Err();
            EXPECT_EQ(service.Err().rfind("stelvaned: ", 0), 0u) << service.Err();
            EXPECT_NE(service.Err().find(c.err), std::string::npos) << service.Err();
        } else {
            EXPECT_EQ(service.Err(), "");
        }
    }
}

// A service directory with a mode-2 run: input from the test's source, output to its caster.
class StelvanedRelay : public ::testing::Test {
  protected:
    StelvanedRelay() : m_config(m_dir.Str() + "/config") {
        settings::StelvaneSettings values;
        values.nCommType = 2;
        values.strComPort = "COM1";
        values.strComBaud = "115200";
        values.strNetworkIP = "127.0.0.1";
        values.strNetworkPort = std::to_string(m_source.Port());
        values.strOutputServerIP = "127.0.0.1";
        values.strOutputServerPort = std::to_string(m_caster.Port());
        values.strOutputServerUser = "base";
        values.strOutputServerPassword = "secret";
        values.strOutputServerMountpoint = "SVC";
        values.bDisplay = 1;
        values.bHex = 1;
        values.bAutoSave = 1;
        std::filesystem::create_directory(m_dir.Path() / "run");
        EXPECT_TRUE(settings::SaveSettingsFile(m_dir.Str() + "/run/Stelvane.cfg", values));
    }

    // Starts the service with a short restart delay, so the restart comes within the test.
    ServiceProcess StartService(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--dir", m_dir.Str() + "/run", "--restart-delay-ms",
                                         "200"};
        args.insert(args.end(), more.begin(), more.end());
        return ServiceProcess(m_loop, STELVANED_PATH, args);
    }

    // Accepts the service's input connection and waits until its uplink is logged in (a
    // chunk that comes before would be counted but not forwarded).
    std::optional<nettest::RawPeer> AcceptRun(ServiceProcess& service, std::size_t& seen) {
        auto peer = m_source.Accept(kBound);
        const auto connected = service.WaitForOutput(kConnected, kBound, seen);
        if (!peer || !connected) return std::nullopt;
        seen = *connected;
        return peer;
    }

    bool WaitForCaster(std::size_t session, std::size_t bytes) {
        return m_loop.RunUntil([&] { return m_caster.DataSize(session) >= bytes; }, kBound);
    }

    TempDir m_dir;
    testsupport::UserConfigSandbox m_config;
    platform::EpollLoop m_loop;
    nettest::RawListener m_source;
    testsupport::TestCaster m_caster{testsupport::TestCaster::Answer("ICY 200 OK\r\n")};
};

TEST_F(StelvanedRelay, RelaysByteExactAndClosesOnSigterm) {
    ServiceProcess service = StartService();
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    auto source = AcceptRun(service, seen);
    ASSERT_TRUE(source) << service.Out() << service.Err();

    const std::string stream = nettest::Pattern(200000);
    ASSERT_TRUE(source->SendAll(stream));
    ASSERT_TRUE(WaitForCaster(0, stream.size())) << service.Out() << service.Err();
    EXPECT_TRUE(m_caster.Data(0) == stream) << "the relayed stream differs";
    EXPECT_NE(m_caster.Request(0).find("SOURCE secret /SVC"), std::string::npos);
    // A station without TLS never loads the TLS module, nor OpenSSL through it, and one
    // without the web console never loads the HTTP module, nor libevent through it (libc
    // shows that the map was read).
    EXPECT_EQ(MappedFiles(service.Pid(), {"libc.so", "libssl", "libcrypto", "libstelvane-tls",
                                          "libstelvane-http", "libevent"}),
              std::vector<std::string>{"libc.so"});

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_NE(service.Out().find("service: closed"), std::string::npos) << service.Out();
    EXPECT_EQ(service.Err(), "");
    EXPECT_TRUE(source->WaitClosed()) << "the input connection outlived the service";
}

TEST_F(StelvanedRelay, RestartsAfterTheSourceClosesAndRelaysAgain) {
    ServiceProcess service = StartService();
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    auto first = AcceptRun(service, seen);
    ASSERT_TRUE(first) << service.Out() << service.Err();
    // Each Start is told before its connection lines: what is read, where it goes.
    const auto startTold = [&](std::size_t from) {
        const std::size_t starting = service.Out().find("service: ", from);
        const std::size_t input = service.Out().find(
            "input: TCP client 127.0.0.1:" + std::to_string(m_source.Port()) + "\n", from);
        const std::size_t output = service.Out().find(
            "output main: SVC@127.0.0.1:" + std::to_string(m_caster.Port()) + ", NTRIP 1.0\n",
            from);
        const std::size_t connected = service.Out().find(kConnected, from);
        return starting < input && input < output && output < connected &&
               connected != std::string::npos;
    };
    EXPECT_TRUE(startTold(0)) << service.Out();
    ASSERT_TRUE(first->SendAll("first run"));
    ASSERT_TRUE(WaitForCaster(0, 9)) << service.Out() << service.Err();
    first->Close();

    const auto lost = service.WaitForOutput("event: 连接被断开", kBound, seen);
    ASSERT_TRUE(lost) << service.Out();
    const auto restarted =
        service.WaitForOutput("service: pressing Start again: the run has ended", kBound, *lost);
    ASSERT_TRUE(restarted) << service.Out();
    seen = *restarted;
    auto second = AcceptRun(service, seen);
    ASSERT_TRUE(second) << service.Out() << service.Err();
    EXPECT_TRUE(startTold(*lost)) << service.Out();

    const std::string stream = nettest::Pattern(50000);
    ASSERT_TRUE(second->SendAll(stream));
    ASSERT_TRUE(WaitForCaster(1, stream.size())) << service.Out() << service.Err();
    EXPECT_EQ(m_caster.Data(0), "first run");
    EXPECT_TRUE(m_caster.Data(1) == stream) << "the stream after the restart differs";

    service.Signal(SIGINT);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
}

// One station folder, one process: a second service on a folder in use names the process that
// runs it and ends with status 2 before it has read a file or reached the caster; once the
// first is killed (no clean-up of its own), a new one takes the folder at once.
TEST_F(StelvanedRelay, ASecondServiceOnAFolderInUseRefusesToStart) {
    ServiceProcess first = StartService();
    ASSERT_TRUE(first.Started());
    std::size_t seen = 0;
    auto source = AcceptRun(first, seen);
    ASSERT_TRUE(source) << first.Out() << first.Err();
    // The first one's session is counted before the second starts, or a slow machine would
    // count it against the second.
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_caster.Sessions() >= 1; }, kBound));

    ServiceProcess second = StartService();
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitExit(kBound), 2);
    EXPECT_EQ(second.Err(), "stelvaned: the folder " + m_dir.Str() + "/run is in use by process " +
                                std::to_string(first.Pid()) +
                                "; one station folder runs one process\n");
    EXPECT_EQ(second.Out(), "");
    EXPECT_EQ(m_caster.Sessions(), 1u) << "the second service reached the caster";

    first.Signal(SIGKILL);
    EXPECT_FALSE(first.WaitExit(kBound)) << "ended by the signal, not by itself";
    ServiceProcess third = StartService();
    ASSERT_TRUE(third.Started());
    seen = 0;
    auto again = AcceptRun(third, seen);
    ASSERT_TRUE(again) << third.Out() << third.Err();
    third.Signal(SIGTERM);
    EXPECT_EQ(third.WaitExit(kBound), 0) << third.Err();
}

// A hand-written StelvaneExtra.cfg: one extra caster takes the stream over the second protocol
// version, the other refuses; each one's texts are printed with its name.
TEST_F(StelvanedRelay, RunsTheExtraOutputsAndPrintsTheirTextsByName) {
    testsupport::TestCaster extra(testsupport::TestCaster::Ntrip2("YmFzZTI6cHcy"));  // base2:pw2
    testsupport::TestCaster refusing(testsupport::TestCaster::Refuse("ERROR - Bad Password\r\n"));
    const auto output = [](const testsupport::TestCaster& caster, const char* protocol) {
        return "<Output><Host>127.0.0.1</Host><Port>" + std::to_string(caster.Port()) +
               "</Port><User>base2</User><Password>pw2</Password><Mountpoint>EXTRA</Mountpoint>"
               "<Protocol>" +
               protocol + "</Protocol><WaitForRtcm>0</WaitForRtcm></Output>";
    };
    const std::string extraFile = m_dir.Str() + "/run/StelvaneExtra.cfg";
    testsupport::WriteFile(extraFile, "<StelvaneExtra version=\"1\"><Outputs>" +
                                          output(extra, "ntrip2") + output(refusing, "ntrip1") +
                                          "</Outputs></StelvaneExtra>");
    ServiceProcess service = StartService();
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    auto source = AcceptRun(service, seen);
    ASSERT_TRUE(source) << service.Out() << service.Err();

    const std::string name = "output EXTRA@127.0.0.1:" + std::to_string(extra.Port()) + ": ";
    const std::string refusedName =
        "output EXTRA@127.0.0.1:" + std::to_string(refusing.Port()) + ": ";
    ASSERT_TRUE(source->SendAll("first"));
    ASSERT_TRUE(service.WaitForOutput(name + "参考站EXTRA登录NtripCaster服务器成功!", kBound, seen))
        << service.Out();
    ASSERT_TRUE(service.WaitForOutput(
        refusedName + "参考站EXTRA登录NtripCaster服务器被拒绝: ERROR - Bad Password!", kBound,
        seen))
        << service.Out();
    const std::string stream = nettest::Pattern(100000);
    ASSERT_TRUE(source->SendAll(stream));
    ASSERT_TRUE(m_loop.RunUntil([&] { return extra.DataSize(0) >= stream.size(); }, kBound));
    EXPECT_TRUE(extra.Data(0) == stream) << "the extra caster got other bytes";
    ASSERT_TRUE(WaitForCaster(0, stream.size() + 5));
    EXPECT_EQ(service.Out().find("uplink: 参考站EXTRA"), std::string::npos)
        << "the main output's texts are the main output's alone";
    EXPECT_EQ(testsupport::ReadFile(extraFile).find("<Password>pw2<"), std::string::npos)
        << "Start wrote the file anew with the passwords protected";

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_EQ(service.Err(), "");
}

// A local TCP server of StelvaneExtra.cfg serves the relayed stream byte-exact beside the
// main caster, and the service prints its lines under the output's name.
TEST_F(StelvanedRelay, ServesALocalClientAndPrintsItsLines) {
    const unsigned port = nettest::UnusedPort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    testsupport::WriteFile(m_dir.Str() + "/run/StelvaneExtra.cfg",
                           "<StelvaneExtra version=\"1\"><LocalOutputs><LocalOutput>"
                           "<Enabled>1</Enabled><Kind>tcp</Kind><Listen>" +
                               listen + "</Listen></LocalOutput></LocalOutputs></StelvaneExtra>");
    ServiceProcess service = StartService();
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    auto source = AcceptRun(service, seen);
    ASSERT_TRUE(source) << service.Out() << service.Err();
    const std::string name = "local " + listen + ": ";
    // Said at Start, before the run's input is accepted.
    std::size_t fromStart = 0;
    ASSERT_TRUE(service.WaitForOutput(name + "listening on " + listen, kBound, fromStart))
        << service.Out();
    auto client = nettest::RawPeer::Connect(port);
    ASSERT_GE(client.Fd(), 0);
    ASSERT_TRUE(service.WaitForOutput(name + "client 127.0.0.1:", kBound, seen)) << service.Out();

    std::string stream;
    for (std::uint32_t i = 0; stream.size() < 100000; ++i) {
        tools::MsmValues v;
        v.epochMs = i * 1000;
        v.satellites = {2, 4, 6, 8, 10};
        v.signalIds = {2, 15};
        stream += tools::MakeMsmFrame(v);
    }
    ASSERT_TRUE(source->SendAll(stream));
    EXPECT_TRUE(client.Read(stream.size(), kBound) == stream) << "the local client got other bytes";
    ASSERT_TRUE(WaitForCaster(0, stream.size()));
    client.Close();
    ASSERT_TRUE(service.WaitForOutput(
        " disconnected after " + std::to_string(stream.size()) + " bytes", kBound, seen))
        << service.Out();

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_EQ(service.Err(), "");
}

// The connection options of StelvaneExtra.cfg: the main output over TLS to a caster trusted
// through the CA file relays byte-exact; an extra output whose caster the CA file does not
// vouch for prints the reason under its name.
TEST_F(StelvanedRelay, TakesTheTlsOptionsAndPrintsTheFailureReason) {
    testsupport::TestCertificates ca(m_dir.Str(), "own");
    testsupport::TestCertificates otherCa(m_dir.Str(), "other");
    testsupport::TlsFront mainFront(ca.Issue("main", {"127.0.0.1"}), m_caster.Port());
    testsupport::TestCaster extra(testsupport::TestCaster::Answer("ICY 200 OK\r\n"));
    testsupport::TlsFront extraFront(otherCa.Issue("extra", {"127.0.0.1"}), extra.Port());
    settings::StelvaneSettings values;
    const std::string mainFile = m_dir.Str() + "/run/Stelvane.cfg";
    ASSERT_TRUE(settings::LoadSettingsFile(mainFile, values));
    values.strOutputServerPort = std::to_string(mainFront.Port());
    ASSERT_TRUE(settings::SaveSettingsFile(mainFile, values));
    testsupport::WriteFile(
        m_dir.Str() + "/run/StelvaneExtra.cfg",
        "<StelvaneExtra version=\"1\"><MainOutput><Protocol>auto</Protocol><Tls>1</Tls>"
        "</MainOutput><CaFile>" +
            ca.CaFile() + "</CaFile><Outputs><Output><Host>127.0.0.1</Host><Port>" +
            std::to_string(extraFront.Port()) +
            "</Port><Password>pw2</Password><Mountpoint>EXTRA</Mountpoint><Tls>1</Tls>"
            "<WaitForRtcm>0</WaitForRtcm></Output>"
            "</Outputs></StelvaneExtra>");
    ServiceProcess service = StartService();
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    auto source = AcceptRun(service, seen);
    ASSERT_TRUE(source) << service.Out() << service.Err();

    const std::string stream = nettest::Pattern(100000);
    ASSERT_TRUE(source->SendAll(stream));
    ASSERT_TRUE(WaitForCaster(0, stream.size())) << service.Out() << service.Err();
    EXPECT_TRUE(m_caster.Data(0) == stream) << "the stream through TLS differs";
    EXPECT_TRUE(m_caster.Request(0).starts_with("SOURCE secret /SVC HTTP/1.1\r\n"));
    const std::string extraPort = std::to_string(extraFront.Port());
    EXPECT_TRUE(service.WaitForOutput("output EXTRA@127.0.0.1:" + extraPort +
                                          ": 参考站EXTRA连接NtripCaster服务器(127.0.0.1:" +
                                          extraPort + ")失败: TLS证书的颁发机构不受信任!",
                                      kBound, seen))
        << service.Out();
    EXPECT_EQ(extra.Sessions(), 0u) << "nothing reached the untrusted caster";

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
}

// The stream summary: a line for the station's messages once their intervals are known or
// the wait for them is over (the period, in this test), one more when the intervals become
// known, and one when the set of messages changes.
TEST_F(StelvanedRelay, PrintsStreamSummaryLines) {
    ServiceProcess service = StartService({"--stream-summary-ms", "400"});
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    auto source = AcceptRun(service, seen);
    ASSERT_TRUE(source) << service.Out() << service.Err();
    const auto second = [](long n) {
        const auto epoch = std::chrono::system_clock::time_point{} + 1700000000s + 1s * n;
        return tools::MakeDemoStationSecond(epoch, n);
    };

    ASSERT_TRUE(source->SendAll(second(0)));  // MSM of four systems and the position (1006)
    const auto first = service.WaitForOutput(
        "stream: 数据流：1006(—) 1077(—) 1087(—) 1097(—) "
        "1127(—)；基准站 2001 39.60859976°N 115.89249110°E",
        kBound, seen);
    ASSERT_TRUE(first) << service.Out();
    const auto firstEnd = service.WaitForOutput(
        "；卫星 GPS 10 GLONASS 8 Galileo 8 北斗 12；CRC "
        "错误 0，帧外字节 0，中断 0 次\n",
        kBound, *first);
    ASSERT_TRUE(firstEnd) << service.Out();

    // The same messages again: their intervals are now known.
    ASSERT_TRUE(source->SendAll(second(1)));
    const auto periodic = service.WaitForOutput("stream: 数据流：1006(—) 1077(", kBound, *firstEnd);
    ASSERT_TRUE(periodic) << service.Out();

    // A new message number (1033) is a change of its own.
    ASSERT_TRUE(source->SendAll(second(3)));
    EXPECT_TRUE(service.WaitForOutput("1033(—)", kBound, *periodic)) << service.Out();

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_EQ(service.Err(), "");
}

// A source that is not there: every Start fails at once, so only the service's own timer
// brings the next one, each wait twice the last.
TEST_F(StelvanedRelay, KeepsPressingStartWhileTheSourceIsAway) {
    const std::string file = m_dir.Str() + "/run/Stelvane.cfg";
    settings::StelvaneSettings values;
    ASSERT_TRUE(settings::LoadSettingsFile(file, values));
    values.strNetworkPort = std::to_string(nettest::UnusedPort());
    ASSERT_TRUE(settings::SaveSettingsFile(file, values));

    ServiceProcess service = StartService();
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    for (const char* line : {"the input is not running; Start again in 200 ms",
                             "pressing Start again: the input is not running",
                             "the input is not running; Start again in 400 ms",
                             "pressing Start again: the input is not running",
                             "the input is not running; Start again in 800 ms"}) {
        const auto at = service.WaitForOutput(std::string("service: ") + line, kBound, seen);
        ASSERT_TRUE(at) << line << "\n" << service.Out();
        seen = *at;
    }
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
}

}  // namespace

// Recordings beside the receive log: the raw file holds exactly what the caster got, a RINEX
// file is made from the same stream, and each file closed at the end of the run is printed.
TEST_F(StelvanedRelay, RecordsRawAndRinexFilesAndPrintsEachClosed) {
    const std::string recordings = m_dir.Str() + "/rec";
    testsupport::WriteFile(m_dir.Path() / "run/StelvaneExtra.cfg",
                           "<StelvaneExtra version=\"1\"><Recording><Raw>1</Raw><Rinex>1</Rinex>"
                           "<Dir>" +
                               recordings +
                               "</Dir><Station>svc1</Station><Country>DEU</Country>"
                               "</Recording></StelvaneExtra>");
    ServiceProcess service = StartService();
    ASSERT_TRUE(service.Started());
    std::size_t seen = 0;
    auto source = AcceptRun(service, seen);
    ASSERT_TRUE(source) << service.Out() << service.Err();
    std::string stream;
    const auto now = std::chrono::system_clock::now();
    for (int s = 0; s < 5; ++s)
        stream += tools::MakeDemoStationSecond(now + std::chrono::seconds(s), s);
    ASSERT_TRUE(source->SendAll(stream));
    ASSERT_TRUE(WaitForCaster(0, stream.size())) << service.Out() << service.Err();

    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    EXPECT_EQ(service.Err(), "");
    std::string raw;
    std::vector<std::filesystem::path> rinex;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(recordings)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".part"), std::string::npos) << "every file was closed";
        if (name.ends_with(".rtcm3")) {
            EXPECT_EQ(name.rfind("SVC_", 0), 0u) << "named after the main mount point";
            raw += testsupport::ReadFile(entry.path());  // two files, should the hour turn
        }
        if (name.ends_with("_MO.rnx")) rinex.push_back(entry.path());
    }
    EXPECT_TRUE(raw == stream) << "the raw file holds other bytes than the outputs got";
    ASSERT_FALSE(rinex.empty());
    EXPECT_EQ(rinex[0].filename().string().substr(0, 12), "SVC100DEU_S_");
    EXPECT_NE(service.Out().find("recording: closed " + rinex[0].string() + ", "),
              std::string::npos)
        << service.Out();
    EXPECT_NE(service.Out().find(".rtcm3, " + std::to_string(stream.size()) + " bytes, 5 epochs"),
              std::string::npos)
        << service.Out();
}
