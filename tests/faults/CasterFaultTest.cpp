// Faults on the caster's side of a running relay (a TCP-server input, mode 1): after each
// one the same run logs in again at a reconnect check and relays on, no descriptor is left
// behind, and every byte the caster got is, in order, a byte the input was given.
#include <functional>
#include <string>
#include <vector>

#include "tests/channels_net/LoopbackPeer.h"
#include "tests/faults/FaultFixture.h"
#include "tests/faults/ProcessProbe.h"

namespace faulttest {
namespace {

struct CasterFault {
    const char* name;
    LoopCaster::Mode mode;  // how the caster meets the connections after the fault
    int checks;             // reconnect checks made while it does
    const char* status;     // in the uplink's status text once the fault has shown
};

class CasterFaults : public FaultFixture {
  protected:
    // The uplink's status and the receive list's lines, for a failure message.
    std::string Status() const {
        std::string text = m_dlg->m_strUplinkStatus;
        for (int i = 0; i < m_dlg->m_listRecv.GetCount(); ++i) {
            text += " | " + m_dlg->m_listRecv.GetText(i);
        }
        return text;
    }
};

TEST_F(CasterFaults, RunRecoversAndRelaysOnlyInputBytesInOrder) {
    const CasterFault kCases[] = {
        // A reset shows in the uplink's read or in its next send, whichever comes first.
        {"caster resets mid-stream", LoopCaster::Mode::kAccept, 0, "断开"},
        {"caster refuses the login", LoopCaster::Mode::kRefuse, 2, "被拒绝"},
        {"caster accepts and closes at once, repeatedly", LoopCaster::Mode::kCloseAtOnce, 4,
         "断开连接"},
    };
    for (const CasterFault& c : kCases) {
        SCOPED_TRACE(c.name);
        const unsigned port = nettest::UnusedPort();
        OpenDialog(1, std::to_string(port));
        PressStart();
        platform::UniqueFd source = ConnectSource(port);
        ASSERT_TRUE(source.Valid());
        m_pump.Attach(source.Get());
        ASSERT_TRUE(WaitLoggedIn()) << Status();
        ASSERT_TRUE(WaitSessionGrows(20000));
        const std::size_t descriptors = OpenDescriptors();
        const std::size_t sessions = m_caster.SessionCount();

        m_caster.SetMode(c.mode);
        m_caster.ResetAll();
        ASSERT_TRUE(WaitFor([&] { return !m_dlg->m_pUplink->IsConnected(); })) << Status();
        for (int check = 0; check < c.checks; ++check) {
            const std::size_t accepted = m_caster.Accepted();
            ReconnectCheck();
            ASSERT_TRUE(WaitFor([&] {
                return m_caster.Accepted() > accepted && !m_dlg->m_pUplink->IsConnected() &&
                       !m_dlg->m_pUplink->IsConnecting();
            })) << Status();
        }
        EXPECT_NE(Status().find(c.status), std::string::npos) << Status();

        m_caster.SetMode(LoopCaster::Mode::kAccept);
        ASSERT_TRUE(WaitLoggedIn()) << Status();
        EXPECT_FALSE(m_pump.WriteFailed()) << Status();
        EXPECT_EQ(m_caster.SessionCount(), sessions + 1);
        ASSERT_TRUE(WaitSessionGrows(20000));
        EXPECT_EQ(m_dlg->m_bInputRunning, 1) << "the input must not notice the caster's fault";
        EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() == descriptors; }))
            << OpenDescriptors() << " descriptors open, " << descriptors << " before the fault";

        m_pump.Detach();
        m_dlg.reset();
    }
    EXPECT_EQ(CheckCaster(), "");
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front();
}

}  // namespace
}  // namespace faulttest
