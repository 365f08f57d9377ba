#pragma once
// A main dialog created (not run modally) on an epoll loop, with a temporary program
// directory, message boxes recorded, and a loopback listener standing for the input caster.
// Everything runs on the test's thread; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/StelvaneDlg.h"
#include "platform/EpollLoop.h"
#include "tests/channels_net/LoopbackPeer.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

namespace ntriptest {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kBound = 10s;

// The entries the cache written by WriteCache gives, after entry 0.
inline const std::vector<std::string> kCachedEntries = {"AB12/RTCM 3.2/GPS+GLO/NET",
                                                        "CD34/RTCM 3.3/GPS/EUREF"};

class NtripDialogTest : public ::testing::Test {
  protected:
    void SetUp() override;

    std::unique_ptr<app::CStelvaneDlg> Open();
    // Connects the dialog's client input to m_input, as the start of mode 3 does, and
    // returns the caster's end of the connection.
    nettest::RawPeer ConnectInput(app::CStelvaneDlg& dlg);
    // Reads what the dialog sent, up to and including the empty line (or until the bound).
    static std::string ReadRequest(nettest::RawPeer& peer);

    std::string CachePath() const { return m_dir.Str() + "/sourcetable.dat"; }
    // A cache of two streams, as a caster's table would leave it but cut short: no status
    // line and no end line.
    void WriteShortCache() const;

    // The texts of the red lines of the receive list, in order.
    static std::vector<std::string> RedLines(const app::CStelvaneDlg& dlg);
    static std::vector<std::string> Entries(const app::CStelvaneDlg& dlg);

    platform::EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    nettest::RawListener m_input;
};

// A file of the source-table fixtures.
std::string Fixture(const std::string& name);
// The text with every lone LF made CR LF.
std::string WithCrLf(const std::string& text);

}  // namespace ntriptest
