/*
 * Builds each relay test's environment and helpers. The program directory points at the temporary
 * folder, and the fixture creates and owns the dialogs, with their output aimed at the test
 * caster. Every wait runs the epoll loop on the test thread until a predicate holds or the bound
 * passes. TearDown destroys the dialogs before checking that no uplink worker is left.
 */
#include "tests/relay/RelayFixture.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/AppDir.h"
#include "platform/SerialPortTable.h"
#include "platform/Text.h"
#include "uplink/WorkerThread.h"

namespace relaytest {

void RelayFixture::SetUp() {
    platform::SetProgramDirectory(m_dir.Str());
}

void RelayFixture::TearDown() {
    // Dialogs go first: destroying them drops their uplinks, and that is what lets the worker
    // count below reach zero.
    m_dialogs.clear();
    platform::SerialPortTable::ClearOverrides();
    // The uplinks' detached workers end by themselves once their uplink is gone.
    EXPECT_TRUE(WaitFor([] { return uplink::WorkerThread::Running() == 0; }));
}

app::CStelvaneDlg& RelayFixture::OpenDialog() {
    auto dlg = std::make_unique<app::CStelvaneDlg>(&m_loop);
    // The port list is replaced by an empty one, so the host's serial ports never reach the
    // dialog.
    dlg->m_listSerialPorts = [] { return std::vector<std::string>{}; };
    EXPECT_TRUE(dlg->Create());
    // Zero pauses make restarts and closes in the tests happen without waiting.
    dlg->m_restartPause = 0ms;
    dlg->m_closePause = 0ms;
    dlg->m_bDisplay = 0;
    dlg->m_strOutputServerIP = "127.0.0.1";
    // The same address, user, password and mount point as CasterInfo, so both paths log in to the
    // one test caster.
    dlg->m_strOutputServerPort = std::to_string(m_caster.Port());
    dlg->m_strOutputServerUser = "station";
    dlg->m_strOutputServerPassword = "secret";
    dlg->m_strOutputServerMountpoint = "TEST0";
    dlg->UpdateData(FALSE);
    m_dialogs.push_back(std::move(dlg));
    return *m_dialogs.back();
}

void RelayFixture::PressStart(app::CStelvaneDlg& dlg) {
    dlg.UpdateData(FALSE);
    dlg.OnStart();
}

bool RelayFixture::SendWhileRunning(const std::function<bool()>& send,
                                    const std::function<bool()>& done) {
    bool sent = false;
    // sent is written only on the sender thread and read after join. Meanwhile WaitFor runs the
    // loop here, which is what lets the dialog read what the sender writes.
    std::thread sender([&] { sent = send(); });
    const bool finished = WaitFor(done);
    sender.join();
    // If done never holds within the bound, join still waits for send. send is bounded by its own
    // socket timeout.
    return sent && finished;
}

ServerInfo RelayFixture::CasterInfo() const {
    ServerInfo info;
    info.strServerIP = "127.0.0.1";
    info.nServerPort = m_caster.Port();
    info.strUser = "station";
    info.strPassword = "secret";
    info.strMountpoint = "TEST0";
    return info;
}

bool RelayFixture::Enabled(const app::CStelvaneDlg& dlg, int id) {
    const platform::CControl* control = dlg.GetDlgItem(id);
    // A missing control counts as not enabled.
    return control && control->IsWindowEnabled();
}

std::vector<std::string> RelayFixture::Lines(const app::CStelvaneDlg& dlg) {
    std::vector<std::string> lines;
    for (int i = 0; i < dlg.m_listRecv.GetCount(); ++i) lines.push_back(dlg.m_listRecv.GetText(i));
    return lines;
}

int RelayFixture::CountLines(const app::CStelvaneDlg& dlg, const std::string& text) {
    const auto lines = Lines(dlg);
    // Counts lines equal to text, not lines that merely contain it.
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

std::vector<std::string> RelayFixture::LogFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        if (entry.path().extension() == ".DAT") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string RelayFixture::LogNameAt(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets. The name is year, month and
    // day, an underscore, then hour, minute and second.
    return platform::Format("%d%02d%02d_%02d%02d%02d.DAT", local.tm_year + 1900, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace relaytest
