// The extra outputs beside the main one, end to end on loopback: every input mode relayed
// byte-exact to three casters (the first version's form and the second version's chunks), a
// stalled extra caster that holds back nothing, a refusing one shown on the main window's
// button, the login that waits for the input's first bytes, and the options of the links
// (corrections before the login, backup casters) for the extra and the main output alike.
#include <algorithm>
#include <string>
#include <vector>

#include "app/ExtraOutputsResource.h"
#include "app/ExtraOutputsTemplate.h"
#include "tests/relay/InputPeer.h"
#include "tests/relay/RelayFixture.h"
#include "tools/Rtcm3Frames.h"

namespace relaytest {
namespace {

using app::CStelvaneDlg;
using testsupport::TestCaster;

const std::string kCredentials = "YmFzZTI6cHcy";  // base64("base2:pw2"), RFC 4648

// Points an extra output at a loopback test caster. The user and password match those the NTRIP 2
// caster of the fixture expects.
settings::ExtraOutputSettings Output(const TestCaster& caster, const char* mount,
                                     const char* protocol) {
    settings::ExtraOutputSettings o;
    o.strHost = "127.0.0.1";
    o.strPort = std::to_string(caster.Port());
    o.strUser = "base2";
    o.strPassword = "pw2";
    o.strMountpoint = mount;
    o.strProtocol = protocol;
    o.bWaitForRtcm = 0;  // the test streams are no RTCM 3; the gate has tests of its own
    return o;
}

class ExtraOutputsRelayTest : public RelayFixture {
  protected:
    // Start pressed with the extra outputs, the input attached, the main caster logged in.
    CStelvaneDlg& StartRelay(InputPeer& peer, std::vector<settings::ExtraOutputSettings> outputs) {
        // The outputs are set before Configure and Start so the run picks them up. The checks are
        // EXPECT because the dialog is returned by reference.
        CStelvaneDlg& dlg = OpenDialog();
        dlg.m_extraSettings.outputs = std::move(outputs);
        peer.Configure(dlg);
        PressStart(dlg);
        EXPECT_TRUE(peer.Attach(*this, dlg));
        EXPECT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
        return dlg;
    }

    // The first bytes of the run: the extra outputs log in on them.
    bool FirstBytes(CStelvaneDlg& dlg, InputPeer& peer, std::size_t outputs) {
        const std::string first = "first";
        // Sends the 5 bytes "first" until each of the first `outputs` extra outputs has logged in.
        // A null slot counts as not yet logged in.
        return SendWhileRunning([&] { return peer.Send(first); },
                                [&] {
                                    for (std::size_t i = 0; i < outputs; ++i) {
                                        const auto* o = dlg.m_extraOutputs.At(i);
                                        if (!o || !o->IsLoggedIn()) return false;
                                    }
                                    return true;
                                });
    }

    static std::string ButtonText(const CStelvaneDlg& dlg) {
        return dlg.GetDlgItem(app::IDC_EXTRA_OUTPUTS)->GetWindowText();
    }

    // One caster answers in the first version's form and one checks the second version's
    // credentials; each test fixture gets fresh ones with no sessions.
    TestCaster m_extra1{TestCaster::Answer("ICY 200 OK\r\n")};
    TestCaster m_extra2{TestCaster::Ntrip2(kCredentials)};
};

TEST_F(ExtraOutputsRelayTest, EveryInputReachesTheMainAndBothExtraCastersByteExact) {
    struct Case {
        const char* name;
        int mode;
        std::size_t size;
    };
    const Case cases[] = {
        {"serial port", 0, 64 * 1024},
        {"TCP server, the source connects", 1, 300000},
        {"TCP client to the source", 2, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = InputPeer::ForMode(c.mode);
        // The session counts before the start are the indexes that the extra casters' sessions of
        // this case get.
        const std::size_t s1 = m_extra1.Sessions(), s2 = m_extra2.Sessions();
        CStelvaneDlg& dlg = StartRelay(
            *peer, {Output(m_extra1, "EXTRA1", "ntrip1"), Output(m_extra2, "EXTRA2", "ntrip2")});
        // The main caster logged in during StartRelay, so its newest session is this case's.
        const std::size_t main = m_caster.Sessions() - 1;
        EXPECT_EQ(m_extra1.Sessions(), s1) << "no login before the input's first bytes";
        EXPECT_EQ(m_extra2.Sessions(), s2) << "no login before the input's first bytes";
        ASSERT_TRUE(FirstBytes(dlg, *peer, 2));

        const std::string bytes = nettest::Pattern(c.size);
        ASSERT_TRUE(SendWhileRunning([&] { return peer->Send(bytes); },
                                     [&] {
                                         // The main caster also holds the 5 bytes "first", which
                                         // the extra casters never get because they log in on
                                         // them.
                                         return m_caster.DataSize(main) >= c.size + 5 &&
                                                m_extra1.DataSize(s1) >= c.size &&
                                                m_extra2.DataSize(s2) >= c.size;
                                     }));
        EXPECT_TRUE(m_caster.Data(main) == "first" + bytes) << "the main caster got other bytes";
        EXPECT_TRUE(m_extra1.Data(s1) == bytes) << "the first extra caster got other bytes";
        EXPECT_TRUE(m_extra2.Data(s2) == bytes) << "the second extra caster got other bytes";
        // The first version's login sends the password and mount point with no HTTP version, and
        // the relayed bytes follow it unframed.
        EXPECT_EQ(m_extra1.Request(s1),
                  "SOURCE pw2 /EXTRA1\r\nSource-Agent: NTRIP Pelmora/2.0\r\n\r\n");
        EXPECT_TRUE(m_extra2.Request(s2).starts_with("POST /EXTRA2 HTTP/1.1\r\n"));
        // The second version's data comes in HTTP chunks; the caster checks that their framing
        // held.
        EXPECT_FALSE(m_extra2.FramingBroken(s2));
        // The byte counter counts the main output alone: the payload plus "first", never the
        // copies sent to the extra outputs.
        EXPECT_EQ(dlg.m_nOutputBytes, static_cast<int>(c.size + 5)) << "the main counter alone";

        dlg.OnStop();
        // Stopping ends the chunked stream, which the caster sees as the stream's end.
        EXPECT_TRUE(WaitFor([&] { return m_extra2.StreamEnded(s2); })) << "the chunked stream ends";
    }
}

TEST_F(ExtraOutputsRelayTest, StalledExtraCasterHoldsBackNeitherTheInputNorTheOthers) {
    // A caster that stops reading, with a 4 KiB receive buffer, so the stalled output's data backs
    // up at once.
    TestCaster stalled(TestCaster::Stall("ICY 200 OK\r\n"), {.receiveBuffer = 4096});
    ConnectingPeer peer;
    CStelvaneDlg& dlg = StartRelay(
        peer, {Output(stalled, "STALL", "ntrip1"), Output(m_extra2, "EXTRA2", "ntrip2")});
    const std::size_t main = m_caster.Sessions() - 1;
    std::vector<std::string> texts;
    // Extra output texts come with the output's name, of the form mount@host:port, so only the
    // stalled output's texts are kept.
    dlg.m_onExtraOutputText = [&](const std::string& name, const std::string& text) {
        if (name.starts_with("STALL@")) texts.push_back(text);
    };
    ASSERT_TRUE(FirstBytes(dlg, peer, 2));

    // Well past the stalled output's 1 MiB queue and a send buffer the system may grow to
    // 4 MiB. In steps that the healthy casters take before the next: the input is paced as a
    // real stream is, and only the stalled output has to drop anything.
    const std::size_t size = 6 * 1024 * 1024, step = 64 * 1024;
    const std::string bytes = nettest::Pattern(size);
    // Sends 64 KiB at a time and waits for all of it each time. Received bytes must equal exactly
    // sent + 5, so the input is never held back.
    for (std::size_t sent = step; sent <= size; sent += step) {
        ASSERT_TRUE(SendWhileRunning([&] { return peer.Send(bytes.substr(sent - step, step)); },
                                     [&] {
                                         // The second extra caster was fresh to this test, so its
                                         // one session is index 0.
                                         return dlg.m_nRecvBytes == static_cast<int>(sent + 5) &&
                                                m_caster.DataSize(main) >= sent + 5 &&
                                                m_extra2.DataSize(0) >= sent;
                                     }))
            << "held back at " << sent << " bytes";
    }
    EXPECT_TRUE(m_caster.Data(main) == "first" + bytes) << "the main caster lost bytes";
    EXPECT_TRUE(m_extra2.Data(0) == bytes) << "the other extra caster lost bytes";
    const auto status = dlg.m_extraOutputs.At(0)->GetStatus();
    // The stalled output stays behind and is made to drop data, while both other casters got every
    // byte.
    EXPECT_GT(status.droppedBytes, 0u) << "the stalled output dropped its oldest chunks";
    // The stalled output also reports its full send buffer with this text.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "参考站STALL发送缓冲区已满，丢弃数据!"),
              texts.end());
    // Texts of the extra outputs go to their own callback and never into the main status label.
    EXPECT_EQ(dlg.m_strUplinkStatus.find("STALL"), std::string::npos)
        << "the status label shows the main output's texts only";
    stalled.ResumeReading();
}

TEST_F(ExtraOutputsRelayTest, RefusedExtraOutputMarksTheButtonAndNotTheStatusLabel) {
    // A second-version caster that expects other credentials, so the login with base2 is refused.
    TestCaster refusing(TestCaster::Ntrip2("wrong"));
    ConnectingPeer peer;
    CStelvaneDlg& dlg = StartRelay(peer, {Output(refusing, "REFUSED", "ntrip2")});
    std::vector<std::string> printed;
    dlg.m_onExtraOutputText = [&](const std::string& name, const std::string& text) {
        printed.push_back(name + " " + text);
    };
    const std::string mainStatus = dlg.m_strUplinkStatus;
    // Before any failure the button shows its normal text.
    EXPECT_EQ(ButtonText(dlg), app::kExtraOutputsButtonText);

    ASSERT_TRUE(SendWhileRunning([&] { return peer.Send("first"); },
                                 [&] {
                                     return dlg.m_extraOutputs.At(0)->GetStatus().lastFailure ==
                                            uplink::ExtraUplink::Failure::kRefused;
                                 }));
    // The button is updated on the extra outputs' timer, so the test runs that tick itself once
    // the failure is recorded.
    dlg.OnTimer(app::IDT_EXTRA_OUTPUTS);
    EXPECT_EQ(ButtonText(dlg), app::kExtraOutputsTroubleText);
    EXPECT_EQ(dlg.m_strUplinkStatus, mainStatus);
    // The output's name is its mount point at the caster's host and port.
    const std::string name = "REFUSED@127.0.0.1:" + std::to_string(refusing.Port());
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(),
              name + " 参考站REFUSED登录NtripCaster服务器被拒绝: HTTP/1.1 401 Unauthorized!");
}

TEST_F(ExtraOutputsRelayTest, WaitForRtcmLogsInOnlyOnceTheInputDeliversAValidFrame) {
    auto peer = InputPeer::ForMode(2);
    settings::ExtraOutputSettings waiting = Output(m_extra1, "MNT2", "ntrip1");
    waiting.bWaitForRtcm = 1;
    CStelvaneDlg& dlg = StartRelay(*peer, {waiting});
    // NMEA and noise, and a frame whose CRC does not match: no login, however long.
    std::string broken = tools::MakeRtcm3Frame(1005, std::string(19, '\x11'));
    broken.back() = static_cast<char>(broken.back() ^ 0x01);
    int sent = 0;
    for (const std::string& chunk :
         {std::string(
              "$GPGGA,083552.00,3030.00000,N,11423.40000,E,1,12,1.0,25.000,M,0.000,M,,*61\r\n"),
          std::string("noise noise noise"), broken}) {
        // Each chunk must arrive and then get three ticks without a login, so the gate is tried on
        // every kind of input: NMEA, noise and a frame with a bad CRC.
        ASSERT_TRUE(peer->Send(chunk));
        sent += static_cast<int>(chunk.size());
        ASSERT_TRUE(WaitFor([&] { return dlg.m_nRecvBytes >= sent; }));
        for (int tick = 0; tick < 3; ++tick) dlg.m_extraOutputs.OnTick();
        EXPECT_FALSE(dlg.m_extraOutputs.At(0)->IsLoggedIn());
    }
    EXPECT_EQ(m_extra1.Sessions(), 0u);

    const std::string frame = tools::MakeRtcm3Frame(1005, std::string(19, '\x22'));
    // Only the valid frame lets the output log in, and the ticks in the condition give it the
    // chance to.
    ASSERT_TRUE(SendWhileRunning([&] { return peer->Send(frame); },
                                 [&] {
                                     dlg.m_extraOutputs.OnTick();
                                     return dlg.m_extraOutputs.At(0)->IsLoggedIn();
                                 }));
    EXPECT_EQ(m_extra1.Sessions(), 1u);
}

TEST_F(ExtraOutputsRelayTest, BackupCasterOfTheSettingsTakesOverWhenTheFirstCannotBeReached) {
    int port = 0;
    {
        // The caster is destroyed once its port is known, so nothing listens on that port any
        // more.
        TestCaster gone(TestCaster::Answer("ICY 200 OK\r\n"));
        port = gone.Port();
    }
    settings::ExtraOutputSettings output = Output(m_extra1, "MNT2", "ntrip1");
    output.strPort = std::to_string(port);
    output.strBackup1 = "127.0.0.1:" + std::to_string(m_extra1.Port());
    // With the clock below held still, 50 s is how long the first caster must keep failing before
    // the backup takes over.
    output.nFailoverAfter = 50;
    auto peer = InputPeer::ForMode(2);
    CStelvaneDlg& dlg = OpenDialog();
    auto now = std::chrono::steady_clock::now();
    // A fixed clock that the test advances, so failover does not depend on real time.
    dlg.m_extraOutputs.m_clock = [&] { return now; };
    dlg.m_extraSettings.outputs = {output};
    peer->Configure(dlg);
    PressStart(dlg);
    ASSERT_TRUE(peer->Attach(*this, dlg));
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
    const auto state = [&] { return dlg.m_extraOutputs.At(0)->GetStatus().state; };
    ASSERT_TRUE(peer->Send("first"));
    // After the first bytes the output tries the unreachable caster, fails, and waits to retry.
    ASSERT_TRUE(WaitFor([&] { return state() == uplink::ExtraUplink::State::kWaiting; }));
    now += std::chrono::seconds(55);
    dlg.m_extraOutputs.OnTick();  // the first caster fails again, 55 s after the first try
    ASSERT_TRUE(WaitFor([&] { return state() == uplink::ExtraUplink::State::kWaiting; }));
    // The second failure came after more than 50 s, so the output has switched to the backup's
    // port.
    EXPECT_EQ(dlg.m_extraOutputs.At(0)->Info().nServerPort, m_extra1.Port());
    const std::string stream = "relayed by the backup";
    // The ticks in the condition let the output retry, now at the backup, until it logs in there.
    ASSERT_TRUE(SendWhileRunning([&] { return peer->Send(stream); },
                                 [&] {
                                     dlg.m_extraOutputs.OnTick();
                                     return m_extra1.Sessions() == 1 &&
                                            dlg.m_extraOutputs.At(0)->IsLoggedIn();
                                 }));
    // Sent again after the login: the condition only waited for the login, so only these bytes are
    // checked for on the backup.
    ASSERT_TRUE(peer->Send(stream));
    ASSERT_TRUE(WaitFor([&] { return m_extra1.Data(0).find(stream) != std::string::npos; }));
}

// The main output takes the same options from <MainOutput>.
TEST_F(ExtraOutputsRelayTest, MainOutputWithWaitForRtcmConnectsOnlyOnceTheInputDeliversAFrame) {
    auto peer = InputPeer::ForMode(2);
    CStelvaneDlg& dlg = OpenDialog();
    dlg.m_extraSettings.mainLink.bWaitForRtcm = 1;
    peer->Configure(dlg);
    PressStart(dlg);
    ASSERT_TRUE(peer->Attach(*this, dlg));
    const std::string noise = "noise noise noise";
    ASSERT_TRUE(peer->Send(noise));
    ASSERT_TRUE(WaitFor([&] { return dlg.m_nRecvBytes >= static_cast<int>(noise.size()); }));
    // Eleven reconnect ticks with only noise received: the main link keeps waiting for data and
    // never starts connecting.
    for (int tick = 0; tick < 11; ++tick) dlg.m_pUplink->OnReconnectTimer();
    EXPECT_TRUE(dlg.m_pUplink->IsAwaitingData());
    EXPECT_FALSE(dlg.m_pUplink->IsConnecting());
    EXPECT_EQ(m_caster.Sessions(), 0u);

    const std::string frame = tools::MakeRtcm3Frame(1005, std::string(19, '\x22'));
    // A valid frame lets the main link connect on the next reconnect tick.
    ASSERT_TRUE(SendWhileRunning([&] { return peer->Send(frame); },
                                 [&] {
                                     dlg.m_pUplink->OnReconnectTimer();
                                     return LoggedIn(dlg);
                                 }));
    EXPECT_EQ(m_caster.Sessions(), 1u);
}

TEST_F(ExtraOutputsRelayTest, MainOutputBackupOfTheSettingsTakesOverWhenTheFirstCannotBeReached) {
    int port = 0;
    {
        TestCaster gone(TestCaster::Answer("ICY 200 OK\r\n"));
        port = gone.Port();
    }
    auto peer = InputPeer::ForMode(2);
    CStelvaneDlg& dlg = OpenDialog();
    // The main output points at the closed port; its backup is the fixture's caster.
    dlg.m_strOutputServerPort = std::to_string(port);
    dlg.m_extraSettings.mainLink.strBackup1 = "127.0.0.1:" + std::to_string(m_caster.Port());
    dlg.m_extraSettings.mainLink.nFailoverAfter = 50;
    peer->Configure(dlg);
    PressStart(dlg);
    // The first attempt's report comes through the loop, which has not run since Start.
    auto now = std::chrono::steady_clock::now();
    dlg.m_pUplink->SetClock([&] { return now; });
    ASSERT_TRUE(peer->Attach(*this, dlg));
    // The first attempt fails against the closed port, so the link stops connecting.
    ASSERT_TRUE(WaitFor([&] { return !dlg.m_pUplink->IsConnecting(); }));
    now += std::chrono::seconds(55);
    // 55 s is past the 50 s failover, so the ticks move the link to caster 1, the backup.
    for (int tick = 0; tick < 11; ++tick) dlg.m_pUplink->OnReconnectTimer();
    ASSERT_TRUE(WaitFor([&] { return dlg.m_pUplink->CasterInUse() == 1u; }));
    ASSERT_TRUE(WaitFor([&] { return !dlg.m_pUplink->IsConnecting(); }));
    dlg.m_pUplink->OnReconnectTimer();  // the next tick tries the backup
    ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
    const std::string stream = "relayed by the backup";
    ASSERT_TRUE(peer->Send(stream));
    ASSERT_TRUE(WaitFor([&] { return m_caster.Data(0).find(stream) != std::string::npos; }));
    // The closed port took no session, so the backup's login is session 0 and the only one.
    EXPECT_EQ(m_caster.Sessions(), 1u);
}

}  // namespace
}  // namespace relaytest
