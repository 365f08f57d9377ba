#include "tests/faults/FaultFixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "app/Resource.h"
#include "platform/AppDir.h"
#include "tests/faults/SequencedFrames.h"
#include "uplink/WorkerThread.h"

namespace faulttest {

void FaultFixture::SetUp() {
    platform::SetProgramDirectory(m_dir.Str());
}

void FaultFixture::TearDown() {
    m_pump.Detach();
    m_dlg.reset();
    // The uplink's detached workers end by themselves once their uplink is gone.
    EXPECT_TRUE(WaitFor([] { return uplink::WorkerThread::Running() == 0; }));
}

app::CStelvaneDlg& FaultFixture::OpenDialog(int mode, const std::string& inputPort) {
    m_dlg = std::make_unique<app::CStelvaneDlg>(&m_loop);
    m_dlg->m_listSerialPorts = [] { return std::vector<std::string>{}; };
    EXPECT_TRUE(m_dlg->Create());
    m_dlg->m_restartPause = 0ms;
    m_dlg->m_closePause = 0ms;
    m_dlg->m_nCommType = mode;
    m_dlg->m_bDisplay = 0;
    m_dlg->m_bAutoSave = 0;
    if (mode == 0) {
        m_dlg->m_strComPort = inputPort;
    } else {
        m_dlg->m_strNetworkIP = "127.0.0.1";
        m_dlg->m_strNetworkPort = inputPort;
    }
    m_dlg->m_strOutputServerIP = "127.0.0.1";
    m_dlg->m_strOutputServerPort = std::to_string(m_caster.Port());
    m_dlg->m_strOutputServerUser = "station";
    m_dlg->m_strOutputServerPassword = "secret";
    m_dlg->m_strOutputServerMountpoint = "FAULT0";
    m_dlg->UpdateData(FALSE);
    return *m_dlg;
}

void FaultFixture::PressStart() {
    m_dlg->UpdateData(FALSE);  // Start reads the controls
    m_dlg->OnStart();
}

void FaultFixture::ReconnectCheck() {
    for (int tick = 0; tick < 11; ++tick) {
        m_dlg->OnTimer(app::IDT_MONITOR);
        // Ticks come faster than time passes: while data flow, let a chunk come between two,
        // as it would in five seconds, so the idle watchdog does not take the input for silent.
        WaitFor([this] { return m_dlg->m_nIdleSeconds == 0; }, 200ms);
    }
}

bool FaultFixture::WaitLoggedIn() {
    for (int check = 0; check < 5; ++check) {
        if (WaitFor([this] { return LoggedIn(); }, 3s)) return true;
        ReconnectCheck();
    }
    return false;
}

bool FaultFixture::WaitSessionGrows(std::size_t bytes) {
    const std::size_t session = m_caster.SessionCount();
    if (session == 0) return false;
    const std::size_t target = m_caster.DataSize(session - 1) + bytes;
    return WaitFor([&] { return m_caster.DataSize(session - 1) >= target; });
}

std::string FaultFixture::CheckCaster(std::size_t* frames) const {
    return CheckSessions(m_caster.Sessions(), frames);
}

platform::UniqueFd FaultFixture::ConnectSource(unsigned port) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake from the backlog; the loop accepts it later.
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) | O_NONBLOCK);
    return fd;
}

void FaultFixture::Reset(platform::UniqueFd& fd) {
    const linger abort{1, 0};
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    fd.Reset();
}

}  // namespace faulttest
