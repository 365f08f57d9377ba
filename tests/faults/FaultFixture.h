#pragma once
// The main dialog in-process for the fault tests: an epoll loop on the test thread, a
// temporary program directory, message boxes recorded, and a caster on that same loop that
// misbehaves on command. The dialog's 5-second ticks are given by the test, so a reconnect
// check (every eleventh tick) needs no minute of waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/StelvaneDlg.h"
#include "platform/EpollLoop.h"
#include "platform/UniqueFd.h"
#include "tests/faults/FramePump.h"
#include "tests/faults/LoopCaster.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

namespace faulttest {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kBound = 10s;

class FaultFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds bound = kBound) {
        return m_loop.RunUntil(pred, bound);
    }

    // A created dialog with the display and the receive log off, its output set to the
    // caster, its input to mode and the given port text; not started.
    app::CStelvaneDlg& OpenDialog(int mode, const std::string& inputPort);
    void PressStart();
    // Ticks of the dialog's 5-second timer, enough for one reconnect check of the uplink.
    void ReconnectCheck();

    bool LoggedIn() const { return m_dlg && m_dlg->m_pUplink && m_dlg->m_pUplink->LoginAccepted(); }
    // Waits for a logged-in uplink, giving reconnect checks while it is down.
    bool WaitLoggedIn();
    // Waits until the caster's last connection has received this many more bytes.
    bool WaitSessionGrows(std::size_t bytes);
    // The caster's connections checked against the frames: empty, or the first problem.
    std::string CheckCaster(std::size_t* frames = nullptr) const;

    // A data source connected to the dialog's TCP server (mode 1), non-blocking.
    platform::UniqueFd ConnectSource(unsigned port);
    static void Reset(platform::UniqueFd& fd);

    platform::EpollLoop m_loop;
    testsupport::TempDir m_dir;
    testsupport::MessageBoxRecorder m_boxes;
    LoopCaster m_caster{m_loop};
    FramePump m_pump{m_loop, 2ms, 1};
    std::unique_ptr<app::CStelvaneDlg> m_dlg;
};

}  // namespace faulttest
