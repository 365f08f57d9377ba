// A caster slower than the source: while the main output's queue is above its high-water
// mark the relay stops reading its input, so TCP holds the source back and nothing is
// dropped; once the caster reads again the input is read again.
#include <string>

#include "tests/channels_net/LoopbackPeer.h"
#include "tests/faults/FaultFixture.h"
#include "uplink/SendJob.h"

namespace faulttest {
namespace {

class FlowControl : public FaultFixture {
  protected:
    // Runs the loop until the source has written nothing for a while: TCP holds it back.
    bool WaitSourceHeldBack(const FramePump& pump) {
        std::uint64_t last = pump.BytesWritten();
        int quietTurns = 0;
        for (int turn = 0; turn < 500 && quietTurns < 10; ++turn) {
            m_loop.RunUntil([] { return false; }, 20ms);
            quietTurns = pump.BytesWritten() == last ? quietTurns + 1 : 0;
            last = pump.BytesWritten();
        }
        return quietTurns >= 10;
    }
};

TEST_F(FlowControl, StalledCasterHoldsTheSourceBackAndLosesNothing) {
    const unsigned port = nettest::UnusedPort();
    OpenDialog(1, std::to_string(port));
    PressStart();
    platform::UniqueFd source = ConnectSource(port);
    ASSERT_TRUE(source.Valid());
    ASSERT_TRUE(WaitLoggedIn()) << m_dlg->m_strUplinkStatus;
    // Far faster than the socket buffers can hide: every frame after the login is counted.
    FramePump pump{m_loop, 1ms, 200};
    pump.Attach(source.Get());
    ASSERT_TRUE(WaitSessionGrows(100000));

    m_caster.StopReading();
    ASSERT_TRUE(WaitFor([&] { return m_dlg->m_bInputHeld; }));
    ASSERT_TRUE(WaitSourceHeldBack(pump));
    EXPECT_TRUE(m_dlg->m_bInputHeld);
    EXPECT_LT(m_dlg->m_pUplink->QueuedBytes(), SendJob::kMaxQueuedBytes);
    EXPECT_EQ(m_dlg->m_bInputRunning, 1) << "a held input is not a silent one";

    m_caster.ResumeReading();
    ASSERT_TRUE(WaitFor([&] { return !m_dlg->m_bInputHeld; }));
    const std::uint64_t resumedAt = pump.BytesWritten();
    ASSERT_TRUE(WaitFor([&] { return pump.BytesWritten() > resumedAt + 100000; }))
        << "the source must flow again";
    pump.Detach();

    ASSERT_TRUE(WaitFor([&] { return m_caster.DataSize(0) == pump.BytesWritten(); }))
        << m_caster.DataSize(0) << " of " << pump.BytesWritten() << " bytes arrived";
    EXPECT_EQ(m_dlg->m_pUplink->DroppedBytes(), 0u);
    EXPECT_EQ(m_caster.SessionCount(), 1u);
    EXPECT_EQ(CheckCaster(), "");
}

}  // namespace
}  // namespace faulttest
