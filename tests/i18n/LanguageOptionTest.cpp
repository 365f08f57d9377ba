// --lang on both executables, and stelvaned's lines in each language: run as a user runs
// them, each process bounded in time and ended by its pid.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/EpollLoop.h"
#include "tests/i18n/ChineseText.h"
#include "tests/service/ServiceProcess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using servicetest::ServiceProcess;

struct Program {
    const char* name;
    const char* path;
};

std::vector<Program> Programs() {
    std::vector<Program> programs{{"stelvaned", STELVANED_PATH}};
#ifdef STELVANE_PATH
    programs.push_back({"stelvane", STELVANE_PATH});
#endif
    return programs;
}

TEST(LanguageOption, ABadValueIsAClearErrorOfEitherProgram) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const Program& program : Programs()) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--lang", "fr"}, {"--lang=EN"}, {"--lang"}}) {
            SCOPED_TRACE(std::string(program.name) + " " + args[0]);
            platform::EpollLoop loop;
            ServiceProcess process(loop, program.path, args);
            ASSERT_TRUE(process.Started());
            EXPECT_EQ(process.WaitExit(20s), 2);
            EXPECT_NE(process.Err().find("--lang needs zh or en"), std::string::npos)
                << process.Err();
        }
    }
}

TEST(LanguageOption, TheServiceSpeaksTheChosenLanguage) {
    // An input and a caster that both refuse on loopback: a warning, an uplink status text.
    testsupport::TempDir dir;
    std::ofstream(dir.Str() + "/Stelvane.cfg")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HEAD>\n<Tolvisk>\n<Ver>1.0.1.1</Ver>\n"
           "<Input>\n<CommType>2</CommType>\n<Network_IP>127.0.0.1</Network_IP>\n"
           "<Network_Port>1</Network_Port>\n</Input>\n<Output>\n"
           "<Output_Server_IP>127.0.0.1</Output_Server_IP>\n"
           "<Output_Server_Port>9</Output_Server_Port>\n"
           "<Output_Server_Mountpoint>BASE01</Output_Server_Mountpoint>\n</Output>\n"
           "</Tolvisk>\n</HEAD>\n";
    struct Case {
        const char* lang;
        const char* uplinkText;
        const char* warning;
    };
    const Case kCases[] = {
        {"en", "uplink: Station BASE01 connection to the caster (127.0.0.1:9",
         "warning: Failed to connect to the server, please check!"},
        {"zh", "uplink: 参考站BASE01连接NtripCaster服务器(127.0.0.1:9",
         "warning: 连接服务器失败，请检查！"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lang);
        platform::EpollLoop loop;
        ServiceProcess process(loop, STELVANED_PATH, {"--dir", dir.Str(), "--lang", c.lang});
        ASSERT_TRUE(process.Started());
        ASSERT_TRUE(process.WaitForOutput(c.uplinkText, 20s)) << process.Out() << process.Err();
        process.Signal(SIGTERM);
        EXPECT_EQ(process.WaitExit(20s), 0);
        EXPECT_NE(process.Err().find(c.warning), std::string::npos) << process.Err();
        if (std::string(c.lang) == "en") {
            EXPECT_EQ(i18ntest::ChineseLines(process.Out() + process.Err()), "");
        }
    }
}

}  // namespace
