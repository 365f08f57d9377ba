#pragma once
// The main dialog in-process, as the relay tests drive it: an epoll loop on the test thread,
// a temporary program directory, message boxes recorded, and a test caster on loopback as
// the uplink's output. Dialogs are created without a modal run, with short waits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StelvaneDlg.h"
#include "platform/EpollLoop.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"

namespace relaytest {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kBound = 10s;

class RelayFixture : public ::testing::Test {
  public:
    bool WaitFor(const std::function<bool()>& pred) { return m_loop.RunUntil(pred, kBound); }
    static std::vector<std::string> Lines(const app::CStelvaneDlg& dlg);
    static int CountLines(const app::CStelvaneDlg& dlg, const std::string& text);

  protected:
    void SetUp() override;
    void TearDown() override;

    // A created dialog in the temporary folder, the display off, its output set to the caster.
    app::CStelvaneDlg& OpenDialog();
    // Presses Start as the user would: the members go to the controls first, since Start
    // reads the controls.
    void PressStart(app::CStelvaneDlg& dlg);
    // Runs the loop while `send` runs on a thread of its own; false when it failed.
    bool SendWhileRunning(const std::function<bool()>& send, const std::function<bool()>& done);

    ServerInfo CasterInfo() const;
    static bool LoggedIn(const app::CStelvaneDlg& dlg) {
        return dlg.m_pUplink && dlg.m_pUplink->LoginAccepted();
    }
    static bool Enabled(const app::CStelvaneDlg& dlg, int id);
    // The receive logs in the program folder, by name.
    std::vector<std::string> LogFiles() const;
    // The log file name of a local time, as the dialog forms it.
    static std::string LogNameAt(std::time_t time);

    platform::EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    testsupport::TestCaster m_caster{testsupport::TestCaster::Answer("ICY 200 OK\r\n")};
    std::vector<std::unique_ptr<app::CStelvaneDlg>> m_dialogs;
};

}  // namespace relaytest
