// The alert's command run for real: its environment, its exit, a program that is not there,
// and one that hangs, ended with everything it started when its limit is over.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "alerts/AlertSender.h"
#include "alerts/CommandRunner.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(CommandRunner, RunsTheProgramWithTheEventInItsEnvironment) {
    testsupport::TempDir dir;
    const std::string out = dir.Str() + "/out.txt";
    const alerts::AlertEvent event{true, "MNT2@10.0.0.2:2101", "参考站 \"x\" 登录失败"};
    const auto result = alerts::RunCommand(
        {"sh", "-c",
         "printf '%s|%s|%s|%s|%s' \"$STELVANE_EVENT\" \"$STELVANE_WHAT\" \"$STELVANE_TEXT\" "
         "\"$STELVANE_STATION\" \"$1\" > \"$0\"; exit 3",
         out, "an argument with 'quotes'"},
        alerts::AlertEnvironment(event, "BASE1"), 10s);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.killed);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(testsupport::ReadFile(out),
              "down|MNT2@10.0.0.2:2101|参考站 \"x\" 登录失败|BASE1|an argument with 'quotes'");
}

TEST(CommandRunner, AProgramThatIsNotThereDoesNotStart) {
    const auto result = alerts::RunCommand({"/nonexistent/notify"}, {}, 1s);
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.Describe(1s).find("could not start"), std::string::npos);
}

TEST(CommandRunner, AHangingCommandIsKilledWithWhatItStartedAfterItsLimit) {
    testsupport::TempDir dir;
    const std::string pidFile = dir.Str() + "/child.pid";
    const auto started = Clock::now();
    const auto result =
        alerts::RunCommand({"sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", pidFile}, {}, 500ms);
    const auto took = Clock::now() - started;
    EXPECT_TRUE(result.killed);
    EXPECT_EQ(result.Describe(30s), "killed after 30 s");
    EXPECT_GE(took, 500ms);
    EXPECT_LT(took, 5s);
    const pid_t child = std::atoi(testsupport::ReadFile(pidFile).c_str());
    ASSERT_GT(child, 0);
    // The sleep was in the command's group: it is gone (or a zombie about to be reaped).
    bool gone = false;
    for (const auto until = Clock::now() + 5s; !gone && Clock::now() < until;) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "the command's own child outlived it";
    if (!gone) ::kill(child, SIGKILL);
}

}  // namespace
