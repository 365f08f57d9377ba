#pragma once
// A main dialog created (not run modally) on an epoll loop, with a temporary program
// directory, message boxes recorded, and a loopback listener standing for the input caster.
// Everything runs on the test's thread; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/StelvaneDlg.h"
#include "platform/EpollLoop.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCaster.h"

namespace ntriptest {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kBound = 10s;

// The entries the cache written by WriteCache gives, after entry 0.
inline const std::vector<std::string> kCachedEntries = {"AB12/RTCM 3.2/GPS+GLO/NET",
                                                        "CD34/RTCM 3.3/GPS/EUREF"};

class NtripDialogTest : public ::testing::Test {
  public:
    // The texts of the red lines of the receive list, in order.
    static std::vector<std::string> RedLines(const app::CStelvaneDlg& dlg);
    bool WaitFor(const std::function<bool()>& pred) { return m_loop.RunUntil(pred, kBound); }

  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<app::CStelvaneDlg> Open();
    // A dialog in mode 3 that asks host:port for mountPointText (a list entry's text, or
    // empty for the table) and relays to m_output; display off, short waits.
    std::unique_ptr<app::CStelvaneDlg> OpenRelay(unsigned port, const std::string& mountPointText,
                                                 const std::string& user = "User",
                                                 const std::string& password = "password");
    // Presses Start as the user would: the members go to the controls first, since Start
    // reads the controls (a mount-point text that begins an entry selects that entry).
    static void PressStart(app::CStelvaneDlg& dlg);
    static bool LoggedIn(const app::CStelvaneDlg& dlg) {
        return dlg.m_pUplink && dlg.m_pUplink->LoginAccepted();
    }
    static bool HasLine(const app::CStelvaneDlg& dlg, const std::string& text);
    // Connects the dialog's client input to m_input, as the start of mode 3 does, and
    // returns the caster's end of the connection.
    nettest::RawPeer ConnectInput(app::CStelvaneDlg& dlg);
    // Reads what the dialog sent, up to and including the empty line (or until the bound).
    static std::string ReadRequest(nettest::RawPeer& peer);

    std::string CachePath() const { return m_dir.Str() + "/sourcetable.dat"; }
    // A cache of two streams, as a caster's table would leave it but cut short: no status
    // line and no end line.
    void WriteShortCache() const;

    static std::vector<std::string> Entries(const app::CStelvaneDlg& dlg);

    platform::EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    nettest::RawListener m_input;
    // The output caster of the relay tests.
    testsupport::TestCaster m_output{testsupport::TestCaster::Answer("ICY 200 OK\r\n")};
};

// The mount-point list: entry 0, then the entries.
std::vector<std::string> WithPrompt(std::vector<std::string> entries);
// A file of the source-table fixtures.
std::string Fixture(const std::string& name);
// The text with every lone LF made CR LF.
std::string WithCrLf(const std::string& text);

}  // namespace ntriptest
