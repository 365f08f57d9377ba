// stelvaned with a Stelvane.cfg it cannot read or cannot use as it stands: it stops with
// status 2 and leaves the file alone, unless told to start from the defaults, and names
// every unusable value on standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "settings/StelvaneSettings.h"
#include "tests/service/ServiceProcess.h"
#include "tests/settings/UserConfigSandbox.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using servicetest::ServiceProcess;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Every wait on the service is bounded by 15 s, so a hung process fails the test instead of
// stalling it.
constexpr auto kBound = 15s;
// The service prints this prefix once it has accepted its settings and begun a run; tests wait for
// it before sending a signal, so the signal cannot arrive before the run has started.
constexpr const char* kStarting = "service: starting in ";

class StelvanedSettings : public ::testing::Test {
  protected:
    // This is the Stelvane.cfg inside the folder passed with --dir; WrittenFile creates that
    // folder.
    std::string Path() const { return m_dir.Str() + "/run/Stelvane.cfg"; }
    // A file as the program writes it, for a TCP client input to a port nobody serves.
    std::string WrittenFile(const std::string& inputPort, const std::string& casterPort) {
        // The values go through SaveSettingsFile and are then read back as text, so each broken
        // case starts from the exact bytes the program writes. Ports are strings, so unusable ones
        // such as "abc" can be saved too.
        settings::StelvaneSettings s;
        s.nCommType = 2;
        s.strComPort = "COM1";
        s.strComBaud = "115200";
        s.strNetworkIP = "127.0.0.1";
        s.strNetworkPort = inputPort;
        s.strOutputServerIP = "127.0.0.1";
        s.strOutputServerPort = casterPort;
        s.strOutputServerUser = "base";
        s.strOutputServerPassword = "secret";
        s.strOutputServerMountpoint = "MNT7";
        std::filesystem::create_directories(m_dir.Path() / "run");
        EXPECT_TRUE(settings::SaveSettingsFile(Path(), s));
        return ReadFile(Path());
    }
    // Extra arguments, such as {"--reset-settings"}, go after --dir.
    ServiceProcess Start(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--dir", m_dir.Str() + "/run"};
        args.insert(args.end(), more.begin(), more.end());
        return ServiceProcess(m_loop, STELVANED_PATH, args);
    }

    TempDir m_dir;
    testsupport::UserConfigSandbox m_config{m_dir.Str() + "/config"};
    platform::EpollLoop m_loop;
};

TEST_F(StelvanedSettings, AnUnreadableFileStopsItWithTheFileUntouched) {
    const std::string good = WrittenFile("1", "2101");
    const std::string closed = "<Output_Server_Mountpoint>MNT7</Output_Server_Mountpoint>";
    std::string unclosed = good;
    // Putting the bare opening tag in place of the whole mountpoint element leaves that element
    // unclosed. The find succeeds because WrittenFile always writes MNT7 with both tags.
    unclosed.replace(unclosed.find(closed), closed.size(), "<Output_Server_Mountpoint>MNT7");
    struct Case {
        const char* name;
        std::string content;  // empty name of a folder: a folder stands in its place
        const char* reason;
    };
    // Each reason is matched as a substring of standard error, so the binary-noise case checks
    // only part of the parser's text.
    const std::vector<Case> cases = {
        {"a missing closing tag", unclosed, "（第21行第3列：Start-end tags mismatch）"},
        {"truncated", good.substr(0, good.size() / 2),
         "第17行第10列：Error parsing start element tag）"},
        {"binary noise",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "No document element"},
        {"an empty file", "", "（第1行第1列：No document element found）"},
        {"a folder in its place", "", "（这是一个文件夹）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears whatever the previous case left, a folder included, so each case
        // starts from nothing.
        std::filesystem::remove_all(Path());
        // The folder case is picked by its name; its empty content is never written.
        if (std::string(c.name) == "a folder in its place") {
            std::filesystem::create_directory(Path());
        } else {
            WriteFile(Path(), c.content);
        }
        ServiceProcess service = Start();
        ASSERT_TRUE(service.Started());
        // Status 2 and empty standard output mean the service stopped before any run began.
        EXPECT_EQ(service.WaitExit(kBound), 2);
        EXPECT_EQ(service.Out(), "") << "nothing starts";
        // rfind at position 0 returning 0 checks that standard error begins with the message
        // naming this path.
        EXPECT_EQ(service.Err().rfind("stelvaned: 无法读取设置文件" + Path() + "（", 0), 0u)
            << service.Err();
        EXPECT_NE(service.Err().find(c.reason), std::string::npos) << service.Err();
        EXPECT_NE(service.Err().find("--reset-settings"), std::string::npos) << service.Err();
        // The content is compared only when the path is not a folder; the folder case has no file
        // content to read.
        if (!std::filesystem::is_directory(Path())) {
            EXPECT_EQ(ReadFile(Path()), c.content);
        }
        // Without --reset-settings the unreadable file is never set aside.
        EXPECT_FALSE(std::filesystem::exists(Path() + ".bad"));
    }
}

TEST_F(StelvanedSettings, ResetSettingsSetsTheFileAsideAndStartsFromTheDefaults) {
    // This call only creates the run folder; the truncated text below then replaces the written
    // file.
    WrittenFile("1", "2101");
    const std::string broken = "<HEAD><Tolvisk><Output><Output_Server_IP>caster";
    WriteFile(Path(), broken);
    ServiceProcess service = Start({"--reset-settings"});
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(service.WaitForOutput(kStarting, kBound)) << service.Out() << service.Err();
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    // The set-aside file keeps the broken bytes unchanged.
    EXPECT_EQ(ReadFile(Path() + ".bad"), broken);
    EXPECT_NE(service.Err().find("已将其改名为" + Path() + ".bad，现使用默认设置"),
              std::string::npos)
        << service.Err();
    settings::StelvaneSettings saved;
    // The file loads again, so Start wrote a readable file of defaults in its place, with an empty
    // caster address.
    ASSERT_TRUE(settings::LoadSettingsFile(Path(), saved)) << "Start writes the defaults anew";
    EXPECT_EQ(saved.strOutputServerIP, "");
}

TEST_F(StelvanedSettings, UnusableValuesAreWarningsAndTheRunGoesOn) {
    // "abc" is not a number and 99999 is above 65535, so both ports are unusable but readable.
    WrittenFile("abc", "99999");
    ServiceProcess service = Start();
    ASSERT_TRUE(service.Started());
    ASSERT_TRUE(service.WaitForOutput(kStarting, kBound)) << service.Out() << service.Err();
    service.Signal(SIGTERM);
    EXPECT_EQ(service.WaitExit(kBound), 0) << service.Err();
    // The second warning is split into two literals that join into one string.
    for (const char* warning : {"warning: Stelvane.cfg：Network_Port abc 不是端口号（1–65535）\n",
                                "warning: Stelvane.cfg：Output_Server_Port 99999 不是端口号"
                                "（1–65535）\n"}) {
        EXPECT_NE(service.Err().find(warning), std::string::npos) << service.Err();
    }
    settings::StelvaneSettings saved;
    ASSERT_TRUE(settings::LoadSettingsFile(Path(), saved));
    EXPECT_EQ(saved.strNetworkPort, "abc") << "the values are kept as they are";
    EXPECT_EQ(saved.strOutputServerPort, "99999");
}

}  // namespace
