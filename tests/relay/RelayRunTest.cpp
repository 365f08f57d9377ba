// A relay run end to end on loopback: Start, the inputs of modes 0 to 2 relayed byte-exact to
// a test caster, the end of a connection, the idle watchdog, and closing.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ColorListBox.h"
#include "app/Resource.h"
#include "platform/SerialPortTable.h"
#include "tests/relay/InputPeer.h"
#include "tests/relay/RelayFixture.h"

namespace relaytest {
namespace {

using app::CStelvaneDlg;

class RelayRunTest : public RelayFixture {
  protected:
    // The dialog relaying from peer: Start pressed, the input attached, the caster logged in.
    CStelvaneDlg& StartRelay(InputPeer& peer) {
        CStelvaneDlg& dlg = OpenDialog();
        // The order matters: Configure comes before PressStart so Start reads the peer's settings.
        // Attach comes after, since the dialog's server or client only exists once Start has run.
        peer.Configure(dlg);
        PressStart(dlg);
        EXPECT_EQ(dlg.m_bInputRunning, 1);
        EXPECT_TRUE(peer.Attach(*this, dlg));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // reference. On failure the caller goes on with the dialog.
        EXPECT_TRUE(WaitFor([&] { return LoggedIn(dlg); }));
        return dlg;
    }

    // Watchdog ticks of the dialog's 5-second timer.
    static void Tick(CStelvaneDlg& dlg, int times) {
        // Calls the timer handler directly. The watchdog tests show 11 ticks leaving 55 idle
        // seconds and the 12th acting on the silence.
        for (int i = 0; i < times; ++i) dlg.OnTimer(app::IDT_MONITOR);
    }

    // Waits until at least as many bytes have arrived, then requires exactly these bytes, so extra
    // or reordered bytes fail.
    bool CasterGets(std::size_t session, const std::string& bytes) {
        return WaitFor([&] { return m_caster.DataSize(session) >= bytes.size(); }) &&
               m_caster.Data(session) == bytes;
    }

    // Each case expects exactly one log, so the previous case's logs are removed first.
    void RemoveLogs() {
        for (const auto& name : LogFiles()) std::filesystem::remove(m_dir.Path() / name);
    }

    // The state after a whole run has ended: input and uplink off, the uplink not reconnecting,
    // and only Start enabled.
    static void ExpectStopped(const CStelvaneDlg& dlg) {
        EXPECT_EQ(dlg.m_bInputRunning, 0);
        EXPECT_EQ(dlg.m_bUplinkEnabled, 0);
        ASSERT_TRUE(dlg.m_pUplink);
        EXPECT_EQ(dlg.m_pUplink->m_bAutoConnect, 0);
        EXPECT_FALSE(dlg.m_pUplink->IsConnected());
        EXPECT_TRUE(Enabled(dlg, app::IDC_START));
        EXPECT_FALSE(Enabled(dlg, app::IDC_STOP));
        EXPECT_FALSE(Enabled(dlg, app::IDC_SEND));
    }
};

TEST_F(RelayRunTest, EveryInputIsRelayedByteExactAndLoggedAsReceived) {
    struct Case {
        const char* name;
        int mode;
        bool devicePath;
        std::size_t size;
        bool ipv6 = false;  // the network peer on ::1
    };
    const Case cases[] = {
        {"serial port named COM7", 0, false, 64 * 1024},
        {"serial port named by its device path", 0, true, 16 * 1024},
        {"TCP server, the source connects", 1, false, 300000},
        {"TCP client to the source", 2, false, 300000},
        {"TCP server, the source connects over IPv6 to ::1", 1, false, 100000, true},
        {"TCP client to the source at ::1", 2, false, 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveLogs();
        std::unique_ptr<InputPeer> peer;
        // ForMode takes no IPv6 flag, so the ::1 peers are built here and ForMode covers the
        // remaining cases.
        if (c.ipv6 && c.mode == 1) peer = std::make_unique<ConnectingPeer>(true);
        if (c.ipv6 && c.mode == 2) peer = std::make_unique<ListeningPeer>(true);
        if (!peer) peer = InputPeer::ForMode(c.mode, c.devicePath);
        CStelvaneDlg& dlg = StartRelay(*peer);
        const std::size_t session = m_caster.Sessions() - 1;
        EXPECT_TRUE(Enabled(dlg, app::IDC_STOP));
        EXPECT_FALSE(Enabled(dlg, app::IDC_START));
        EXPECT_FALSE(dlg.m_strUplinkStatus.empty());
        EXPECT_EQ(dlg.m_staticUplinkStatus.GetWindowText(), dlg.m_strUplinkStatus);

        // Sent from a thread of its own while the loop runs, since a large Send blocks until the
        // dialog reads.
        const std::string bytes = nettest::Pattern(c.size);
        ASSERT_TRUE(SendWhileRunning([&] { return peer->Send(bytes); },
                                     [&] { return m_caster.DataSize(session) >= c.size; }));
        EXPECT_TRUE(m_caster.Data(session) == bytes) << "the caster got other bytes";
        const int count = static_cast<int>(c.size);
        EXPECT_EQ(dlg.m_nRecvBytes, count);
        EXPECT_EQ(dlg.m_nOutputBytes, count);
        EXPECT_EQ(dlg.m_staticRecv.GetWindowText(), "接收: " + std::to_string(count));
        EXPECT_EQ(dlg.m_staticOutput.GetWindowText(), "输出: " + std::to_string(count));

        // Stop closes the log, so its whole content can be read. Finding exactly one log file
        // means the run opened only one.
        dlg.OnStop();
        const auto logs = LogFiles();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_TRUE(testsupport::ReadFile(m_dir.Path() / logs[0]) == bytes) << "log differs";
    }
}

TEST_F(RelayRunTest, EndOfTheClientConnectionStopsTheWholeRun) {
    // Both ways of ending the client connection, the source closing and Stop, must end the run the
    // same way.
    for (const bool sourceCloses : {true, false}) {
        SCOPED_TRACE(sourceCloses ? "the source closes" : "Stop pressed");
        ListeningPeer peer;
        CStelvaneDlg& dlg = StartRelay(peer);
        if (sourceCloses) {
            peer.Close();
        } else {
            dlg.OnStop();
            EXPECT_TRUE(peer.WaitClosedByDialog());
        }
        ASSERT_TRUE(WaitFor([&] { return !dlg.m_NetClient.IsConnected(); }));
        // Whichever side ended the connection, there is one 连接被断开 line, shown last and in the
        // event colour.
        EXPECT_EQ(CountLines(dlg, "连接被断开"), 1);
        const int last = dlg.m_listRecv.GetCount() - 1;
        EXPECT_EQ(dlg.m_listRecv.GetText(last), "连接被断开");
        EXPECT_EQ(dlg.m_listRecv.GetItemData(last), app::kEventLineColour);
        ExpectStopped(dlg);
    }
}

TEST_F(RelayRunTest, ServerInputShowsItsSourceComingAndGoingAndRunsOn) {
    ConnectingPeer peer;
    CStelvaneDlg& dlg = StartRelay(peer);
    // Closing the source ends only that client; the server input and the uplink keep running.
    peer.Close();
    ASSERT_TRUE(WaitFor([&] { return CountLines(dlg, "有客户端断开") == 1; }));
    for (const char* text : {"有客户端接入", "有客户端断开"}) {
        const auto lines = Lines(dlg);
        const auto at = std::find(lines.begin(), lines.end(), text) - lines.begin();
        // Both the join line and the leave line use the event colour.
        EXPECT_EQ(dlg.m_listRecv.GetItemData(static_cast<int>(at)), app::kEventLineColour) << text;
    }
    EXPECT_EQ(dlg.m_bInputRunning, 1);
    EXPECT_EQ(dlg.m_bUplinkEnabled, 1);
    EXPECT_TRUE(peer.Attach(*this, dlg)) << "the server takes the next source";
}

TEST_F(RelayRunTest, UnreachableInputStillStartsTheUplinkAndLeavesStartEnabled) {
    CStelvaneDlg& dlg = OpenDialog();
    dlg.m_nCommType = 2;
    dlg.m_strNetworkIP = "127.0.0.1";
    dlg.m_strNetworkPort = std::to_string(nettest::UnusedPort());
    // Pressing twice: each press adds one box and one caster session, so after press n there are n
    // of each.
    for (std::size_t press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        PressStart(dlg);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>(press, "连接服务器失败，请检查！"));
        ASSERT_TRUE(WaitFor([&] { return LoggedIn(dlg) && m_caster.Sessions() == press; }))
            << "every Start brings a new uplink";
        EXPECT_EQ(dlg.m_bInputRunning, 0);
        EXPECT_EQ(dlg.m_bUplinkEnabled, 1);
        EXPECT_TRUE(Enabled(dlg, app::IDC_START));
        EXPECT_FALSE(Enabled(dlg, app::IDC_STOP));
    }
    const auto lines = Lines(dlg);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        // A refused connection adds no reason line, unlike the unusable address in the next test.
        return line.starts_with("连接失败");
    })) << "a refusal names no reason";
}

TEST_F(RelayRunTest, InputAddressThatCannotBeUsedAtAllNamesTheReason) {
    CStelvaneDlg& dlg = OpenDialog();
    dlg.m_nCommType = 2;
    // No connection can be made to the broadcast address, so the failure comes with a line naming
    // the reason.
    dlg.m_strNetworkIP = "255.255.255.255";
    dlg.m_strNetworkPort = "2101";
    PressStart(dlg);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"连接服务器失败，请检查！"});
    EXPECT_EQ(CountLines(dlg, "连接失败: 网络不可达"), 1);
}

TEST_F(RelayRunTest, WatchdogReopensASilentSerialPort) {
    SerialPeer first(false), second(false);
    CStelvaneDlg& dlg = StartRelay(first);
    // The reopened port is another line: only a real reopen can relay what comes on it.
    ASSERT_TRUE(platform::SerialPortTable::Override(SerialPeer::kPort, second.Pair().PortPath()));
    // Eleven ticks of 5 seconds leave 55 idle seconds, still short of the restart. The 12th tick
    // reopens the port and clears the counter.
    Tick(dlg, 11);
    EXPECT_EQ(dlg.m_nIdleSeconds, 55);
    Tick(dlg, 1);
    EXPECT_EQ(dlg.m_nIdleSeconds, 0);
    EXPECT_EQ(dlg.m_bInputRunning, 1);
    EXPECT_EQ(dlg.m_bUplinkEnabled, 1);
    ASSERT_TRUE(second.Send("after the restart"));
    // Only a reopen onto the second pair can carry these bytes to the caster.
    EXPECT_TRUE(CasterGets(m_caster.Sessions() - 1, "after the restart"));
}

TEST_F(RelayRunTest, WatchdogRestartsASilentServerAndDataPutsItOff) {
    ConnectingPeer peer;
    CStelvaneDlg& dlg = StartRelay(peer);
    const std::size_t session = m_caster.Sessions() - 1;
    Tick(dlg, 11);
    // One byte resets the idle counter, so the next 11 ticks start from zero.
    ASSERT_TRUE(
        SendWhileRunning([&] { return peer.Send("x"); }, [&] { return dlg.m_nRecvBytes == 1; }));
    EXPECT_EQ(dlg.m_nIdleSeconds, 0);
    Tick(dlg, 11);
    // No second join line means the server was not restarted within those 11 ticks.
    EXPECT_EQ(CountLines(dlg, "有客户端接入"), 1) << "55 seconds of silence are allowed";

    // The 12th silent tick restarts the server, closing the source's connection while the input
    // stays running.
    Tick(dlg, 1);
    EXPECT_TRUE(peer.WaitClosedByDialog());
    EXPECT_EQ(dlg.m_bInputRunning, 1);
    ASSERT_TRUE(peer.Attach(*this, dlg)) << "listening again after the pause";
    ASSERT_TRUE(SendWhileRunning([&] { return peer.Send("y"); },
                                 [&] { return m_caster.DataSize(session) == 2; }));
    EXPECT_EQ(m_caster.Data(session), "xy");
}

TEST_F(RelayRunTest, WatchdogEndsAClientRunAndReconnectsTheInputAlone) {
    ListeningPeer peer;
    CStelvaneDlg& dlg = StartRelay(peer);
    // Twelve silent ticks end a client run: the uplink is disabled as well, while the input
    // reconnects on its own.
    Tick(dlg, 12);
    EXPECT_EQ(CountLines(dlg, "连接被断开"), 1);
    EXPECT_EQ(dlg.m_bUplinkEnabled, 0);
    EXPECT_EQ(dlg.m_pUplink->m_bAutoConnect, 0);
    EXPECT_FALSE(dlg.m_pUplink->IsConnected());
    EXPECT_TRUE(peer.WaitClosedByDialog());
    ASSERT_TRUE(peer.Attach(*this, dlg)) << "the input connects again";
    EXPECT_EQ(dlg.m_bInputRunning, 1);
    EXPECT_TRUE(Enabled(dlg, app::IDC_STOP));
}

TEST_F(RelayRunTest, ClosingClosesTheLogEveryChannelAndTheUplinkForGood) {
    ConnectingPeer source;
    CStelvaneDlg& dlg = StartRelay(source);
    ASSERT_TRUE(
        SendWhileRunning([&] { return source.Send("data"); }, [&] { return dlg.m_bLogOpen == 1; }));
    // Channels of the other modes are closed as well.
    testsupport::SocatPtyPair pair;
    // A serial port and a client connection are opened directly on the dialog, so the close can be
    // seen shutting channels of every mode.
    ASSERT_TRUE(dlg.m_SerialPort.Open(SerialSettings{}, pair.PortPath()));
    nettest::RawListener listener;
    ASSERT_TRUE(dlg.m_NetClient.ConnectTo("127.0.0.1", listener.Port()));
    auto server = listener.Accept();
    ASSERT_TRUE(server);

    // WM_CLOSE shuts the log, the channels and the uplink without destroying the dialog, which
    // stays in m_dialogs.
    dlg.SendMessage(WM_CLOSE);
    EXPECT_EQ(dlg.m_bLogOpen, 0);
    EXPECT_TRUE(source.WaitClosedByDialog());
    EXPECT_TRUE(server->WaitClosed());
    EXPECT_FALSE(dlg.m_SerialPort.IsOpen());
    EXPECT_FALSE(dlg.m_NetServer.IsRunning());
    EXPECT_EQ(dlg.m_pUplink->m_bAutoConnect, 0);
    EXPECT_FALSE(dlg.m_pUplink->IsConnected());

    // Ticks that still come before the dialog is gone neither reopen nor reconnect.
    Tick(dlg, 12);
    // Neither the server is reopened nor the uplink reconnected, even after twelve ticks.
    EXPECT_FALSE(dlg.m_NetServer.IsRunning());
    EXPECT_FALSE(dlg.m_pUplink->IsConnecting());
}

TEST_F(RelayRunTest, DestroyingTheDialogMidRunClosesItsInput) {
    ListeningPeer peer;
    StartRelay(peer);
    // Clearing the fixture's list destroys the dialog mid-run, with no Stop or close sent first.
    m_dialogs.clear();
    EXPECT_TRUE(peer.WaitClosedByDialog());
}

}  // namespace
}  // namespace relaytest
