/*
 * Sets up the test fixture for the NTRIP dialog tests: each test gets a temporary program
 * directory, an epoll loop that runs only while the test waits, and two loopback ends, the input
 * listener and the output caster. Open builds a dialog on that loop. OpenRelay points a dialog's
 * mode 3 at both ends. PressStart and ConnectInput drive the dialog the way a start would. The
 * rest read back the receive list, the mount-point combo and the raw request bytes, and TearDown
 * waits until no uplink worker thread is left running.
 */
#include "tests/ntrip/NtripDialogFixture.h"

#include "app/ColorListBox.h"
#include "app/DialogTexts.h"
#include "platform/AppDir.h"
#include "uplink/WorkerThread.h"

namespace ntriptest {

void NtripDialogTest::SetUp() {
    // Every dialog opened afterwards keeps its cache at CachePath() inside this directory, so
    // WriteShortCache must run before Open for the cache to be read at start-up.
    platform::SetProgramDirectory(m_dir.Str());
}

void NtripDialogTest::TearDown() {
    // The uplinks' detached workers end by themselves once their uplink is gone.
    EXPECT_TRUE(WaitFor([] { return uplink::WorkerThread::Running() == 0; }));
}

std::unique_ptr<app::CStelvaneDlg> NtripDialogTest::OpenRelay(unsigned port,
                                                              const std::string& mountPointText,
                                                              const std::string& user,
                                                              const std::string& password) {
    auto dlg = Open();
    // Zero pauses make the dialog restart and close at once, so each wait covers only the network
    // round trips.
    dlg->m_restartPause = 0ms;
    dlg->m_closePause = 0ms;
    dlg->m_bDisplay = 0;
    dlg->m_nCommType = 3;
    dlg->m_strNetworkIP = "127.0.0.1";
    dlg->m_strNetworkPort = std::to_string(port);
    dlg->m_strNetworkUser = user;
    dlg->m_strNetworkPassword = password;
    dlg->m_strNetworkMountPoint = mountPointText;
    dlg->m_strOutputServerIP = "127.0.0.1";
    dlg->m_strOutputServerPort = std::to_string(m_output.Port());
    dlg->m_strOutputServerUser = "station";
    dlg->m_strOutputServerPassword = "secret";
    dlg->m_strOutputServerMountpoint = "OUT0";
    return dlg;
}

void NtripDialogTest::PressStart(app::CStelvaneDlg& dlg) {
    // Without this, OnStart would read the controls' old values and drop what OpenRelay set in the
    // members.
    dlg.UpdateData(FALSE);
    dlg.OnStart();
}

bool NtripDialogTest::HasLine(const app::CStelvaneDlg& dlg, const std::string& text) {
    // The text must match a whole line exactly, and any colour counts.
    for (int i = 0; i < dlg.m_listRecv.GetCount(); ++i) {
        if (dlg.m_listRecv.GetText(i) == text) return true;
    }
    return false;
}

std::unique_ptr<app::CStelvaneDlg> NtripDialogTest::Open() {
    // The dialog is built on m_loop, so its events are handled only while WaitFor runs that loop.
    auto dlg = std::make_unique<app::CStelvaneDlg>(&m_loop);
    // An empty port list keeps the host's serial ports out of the test.
    dlg->m_listSerialPorts = [] { return std::vector<std::string>{}; };
    // A failed Create is recorded, but the dialog is still returned.
    EXPECT_TRUE(dlg->Create());
    return dlg;
}

nettest::RawPeer NtripDialogTest::ConnectInput(app::CStelvaneDlg& dlg) {
    // The client posts its events to this window, and without it the dialog never sees what the
    // caster sends.
    dlg.m_NetClient.m_hNotifyWnd = dlg.GetSafeHwnd();
    EXPECT_TRUE(dlg.m_NetClient.ConnectTo("127.0.0.1", m_input.Port()));
    std::optional<nettest::RawPeer> peer = m_input.Accept();
    if (!peer) {
        ADD_FAILURE() << "the dialog's client did not connect";
        // After the recorded failure, a peer on -1 lets the caller go on instead of crashing.
        return nettest::RawPeer(-1);
    }
    return std::move(*peer);
}

std::string NtripDialogTest::ReadRequest(nettest::RawPeer& peer) {
    std::string request;
    // Reading one byte at a time stops exactly at the blank line, so nothing the dialog sends
    // after it is taken. An empty read, on close or at the bound, returns the partial text.
    while (!request.ends_with("\r\n\r\n")) {
        const std::string byte = peer.Read(1);
        if (byte.empty()) break;
        request += byte;
    }
    return request;
}

void NtripDialogTest::WriteShortCache() const {
    // These two STR lines yield exactly kCachedEntries.
    testsupport::WriteFile(CachePath(),
                           "STR;AB12;Berlin;RTCM 3.2;1004(1);2;GPS+GLO;NET;DEU;52.52;13.40;0;0\r\n"
                           "STR;CD34;Bonn;RTCM 3.3;1077(1);2;GPS;EUREF;DEU;50.73;7.10;0;0\r\n");
}

std::vector<std::string> NtripDialogTest::RedLines(const app::CStelvaneDlg& dlg) {
    std::vector<std::string> lines;
    for (int i = 0; i < dlg.m_listRecv.GetCount(); ++i) {
        // Only lines whose item data is kEventLineColour count as red.
        if (dlg.m_listRecv.GetItemData(i) == app::kEventLineColour) {
            lines.push_back(dlg.m_listRecv.GetText(i));
        }
    }
    return lines;
}

std::vector<std::string> NtripDialogTest::Entries(const app::CStelvaneDlg& dlg) {
    return dlg.m_comboMountPoint.Items();
}

std::vector<std::string> WithPrompt(std::vector<std::string> entries) {
    // For example, {"A"} becomes {kMountPointPrompt, "A"}.
    entries.insert(entries.begin(), app::kMountPointPrompt);
    return entries;
}

std::string Fixture(const std::string& name) {
    return testsupport::ReadFile(std::string(STELVANE_SOURCETABLE_FIXTURES) + "/" + name);
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // For "a\nb\r\n", only the first LF gains a CR, giving "a\r\nb\r\n". The i == 0 test keeps
        // an LF at the start from reading before the string.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace ntriptest
