// Relay control: Start, Stop, the watchdog timer and closing.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/ExtraOutputsResource.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "controls/MessageBox.h"
#include "platform/Connector.h"
#include "platform/HostPort.h"
#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

using namespace platform;

namespace {

// The watchdog restarts an input that has delivered nothing for this long.
constexpr int kIdleRestartSeconds = 60;
constexpr int kTickSeconds = static_cast<int>(kMonitorPeriodMs / 1000);

void Warn(const char* text) {
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// COM12 gives 12: the number follows the first three characters; a shorter text is a number.
int SerialPortNumber(std::string_view text) {
    return AtoI(text.size() > 3 ? text.substr(3) : text);
}

SerialSettings InputLine(const std::string& port, const std::string& baud) {
    SerialSettings settings;
    settings.nPort = SerialPortNumber(port);
    settings.nBaudRate = AtoI(baud);
    settings.nDataBits = 8;
    settings.nParity = 0;
    settings.nStopBits = 0;
    settings.bDsrDtrFlow = 0;
    settings.bCtsRtsFlow = 0;
    settings.bXonXoff = 0;
    settings.bBinary = 1;
    settings.bParityCheck = 1;
    settings.bDiscardNull = 0;
    return settings;
}

// A port text that starts with '/' names the device itself.
std::string DevicePathOf(const std::string& port) {
    return !port.empty() && port.front() == '/' ? port : std::string();
}

// Ports outside 0..65535 (a negative text) must fail, not wrap into a valid one.
unsigned TcpPort(const std::string& text) {
    const int port = AtoI(text);
    return port < 0 ? 0x10000u : static_cast<unsigned>(port);
}

}  // namespace

void CStelvaneDlg::OnStart() {
    UpdateData(TRUE);
    m_nRecvBytes = 0;
    m_lastDataAt = {};
    m_nOutputBytes = 0;
    m_bUplinkEnabled = 1;
    m_progressOutput.SetPos(0);
    m_szTextLine[0] = '\0';
    m_bLogWriteWarned = false;
    m_bLogResumed = false;
    // A log that failed in an earlier run is not waited for: this run tries a new file at once.
    if (!m_bLogOpen) m_strLogPath.clear();
    m_streamDecoding.Reset();

    m_strOutputServerIP = Trim(m_strOutputServerIP);
    m_strOutputServerUser = Trim(m_strOutputServerUser);
    m_strOutputServerPassword = Trim(m_strOutputServerPassword);
    m_strOutputServerMountpoint = Trim(m_strOutputServerMountpoint);
    ServerInfo info;
    info.strServerIP = m_strOutputServerIP;
    info.nServerPort = AtoI(m_strOutputServerPort);
    info.strUser = m_strOutputServerUser;
    info.strPassword = m_strOutputServerPassword;
    info.strMountpoint = m_strOutputServerMountpoint;
    info.bTls = m_extraSettings.bMainTls != 0;
    if (info.bTls) info.strCaFile = Trim(m_extraSettings.strCaFile);
    SaveSettings();
    SaveExtraSettings();

    StartInput();
    // The uplink starts even when the input did not open: it connects and waits for data.
    StartUplink(info);
    StartExtraOutputs();
    m_alertWatch.Arm();
    StartRecordings();
    StartLocalOutputs();
    UpdateData(FALSE);
}

void CStelvaneDlg::StartInput() {
    m_nIdleSeconds = 0;
    m_bInputRunning = 0;
    m_bInputHeld = false;  // a new connection is read from the start
    switch (m_nCommType) {
        case 0:
            if (m_SerialPort.IsOpen()) m_SerialPort.Close();
            m_SerialPort.m_hNotifyWnd = GetSafeHwnd();
            if (!m_SerialPort.Open(InputLine(m_strComPort, m_strComBaud),
                                   DevicePathOf(m_strComPort))) {
                Warn(Tr("打开串口失败，请检查！"));
                return;
            }
            m_bInputRunning = m_SerialPort.IsOpen();
            break;
        case 1:
            if (m_NetServer.IsRunning()) m_NetServer.StopServer();
            m_NetServer.m_nMaxUsers = 1;  // one data source at a time
            m_NetServer.m_hNotifyWnd = GetSafeHwnd();
            if (!m_NetServer.StartServer(AtoI(m_strNetworkPort))) {
                Warn(Tr("启动服务失败，请检查！"));
                return;
            }
            m_bInputRunning = m_NetServer.IsRunning();
            break;
        case 2:
        case 3:
            if (m_NetClient.IsConnected()) m_NetClient.Disconnect();
            m_NetClient.m_hNotifyWnd = GetSafeHwnd();
            m_NetClient.SetTls(InputTls());
            if (!m_NetClient.ConnectTo(m_strNetworkIP, TcpPort(m_strNetworkPort))) {
                // A TLS failure, and an address that cannot be used at all, are a refused
                // connection that names its reason.
                const std::string reason = m_NetClient.GetTlsFailure() != TlsFailure::kNone
                                               ? TlsFailureText(m_NetClient.GetTlsFailure())
                                               : UnusableAddressText(m_NetClient.GetConnectError());
                if (!reason.empty()) AddEventLine(std::string(Tr("连接失败: ")) + reason);
                Warn(Tr("连接服务器失败，请检查！"));
                return;
            }
            // A request that could not go out has been reported and its connection closed.
            if (m_nCommType == 3 && !SendNtripClientRequest()) return;
            m_bInputRunning = m_NetClient.IsConnected();
            break;
        default:
            return;
    }
    UpdateControls(m_nCommType, m_bInputRunning);
}

void CStelvaneDlg::StopInput() {
    HoldInput(false);
    switch (m_nCommType) {
        case 0:
            if (m_SerialPort.IsOpen()) {
                m_SerialPort.Close();
                m_bInputRunning = m_SerialPort.IsOpen();
            }
            break;
        case 1:
            if (m_NetServer.IsRunning()) {
                m_NetServer.StopServer();
                m_bInputRunning = m_NetServer.IsRunning();
            }
            break;
        case 2:
        case 3:
            // Reports the lost connection, which stops the whole run from within.
            if (m_NetClient.IsConnected()) {
                m_NetClient.Disconnect();
                m_bInputRunning = m_NetClient.IsConnected();
            }
            break;
        default:
            break;
    }
    UpdateControls(m_nCommType, m_bInputRunning);
}

void CStelvaneDlg::StartUplink(const ServerInfo& info) {
    m_strUplinkStatus.clear();
    m_staticUplinkStatus.SetWindowText(m_strUplinkStatus);
    DiscardUplink();

    m_bUplinkEnabled = 1;
    m_pUplink = std::make_unique<CStaticReferenceStation_Client>(&Loop());
    m_pUplink->SetServerInfo(info);
    m_pUplink->SetProtocol(MainProtocolOf(m_extraSettings.strMainProtocol));
    m_pUplink->m_hStatusWnd = GetSafeHwnd();
    m_pUplink->m_nStatusMsg = WM_UPLINK_STATUS;
    m_pUplink->m_onDrained = [this] { HoldInput(false); };
    ApplyMainLinkOptions(*m_pUplink, info);
    if (!m_pUplink->Start()) {
        // The reconnect checks keep trying; the watchdog leaves the input alone meanwhile.
        m_bInputRunning = 0;
        Warn(Tr("启动发送服务失败，请检查！"));
    }
}

// The corrections gate and the backup casters of <MainOutput>; without them the uplink
// behaves as it always has.
void CStelvaneDlg::ApplyMainLinkOptions(CStaticReferenceStation_Client& link,
                                        const ServerInfo& info) {
    const settings::ExtraOutputSettings& options = m_extraSettings.mainLink;
    link.SetCorrectionsGate({.waitForRtcm = options.bWaitForRtcm != 0,
                             .idleLogout = std::chrono::seconds(options.nIdleLogout),
                             .lastFrame = [this] { return StreamMonitor().LastFrame(); }});
    std::vector<ServerInfo> backups;
    for (const std::string& text : {options.strBackup1, options.strBackup2}) {
        const auto address = ParseHostPort(text);
        if (!address || !address->port) continue;  // none, or not HOST:PORT
        ServerInfo backup = info;
        backup.strServerIP = address->host;
        backup.nServerPort = static_cast<int>(*address->port);
        backups.push_back(std::move(backup));
    }
    link.SetBackups(backups, std::chrono::seconds(options.nFailoverAfter),
                    std::chrono::seconds(options.nReturnAfter));
}

void CStelvaneDlg::DiscardUplink() {
    if (!m_pUplink) return;
    m_pUplink->m_onDrained = nullptr;
    HoldInput(false);
    if (m_pUplink->m_bConnected) m_pUplink->Close();
    if (m_nUplinkStatusDepth > 0) {
        // Its own status report may be what led here: it goes once that has returned,
        // silent and closed meanwhile.
        m_pUplink->m_bAutoConnect = 0;
        m_pUplink->m_hStatusWnd = 0;
        m_pUplink->Close();
        std::shared_ptr<CStaticReferenceStation_Client> retired = std::move(m_pUplink);
        Loop().Post([retired] {});
    }
    m_pUplink.reset();
}

void CStelvaneDlg::OnStop() {
    m_bInputRunning = 0;
    m_bUplinkEnabled = 0;
    CloseLogFile();
    StopInput();
    m_bInputRunning = 0;
    if (m_pUplink && m_pUplink->m_bAutoConnect) {
        m_pUplink->m_bAutoConnect = 0;
        m_pUplink->Close();
    }
    m_extraOutputs.Stop();
    m_recordings.Stop();
    StopLocalOutputs();
}

void CStelvaneDlg::OnTimer(WPARAM id) {
    if (id == IDT_MONITOR) m_recordings.OnTick();
    if (id == IDT_LOCAL_OUTPUTS) {
        m_localOutputs.OnTick();
        return;
    }
    if (id == IDT_EXTRA_OUTPUTS) {
        OnExtraOutputsTick();
        ReleaseInputWhenRelieved();
        return;
    }
    if (id == IDT_GGA) {
        OnGgaTick(static_cast<int>(kGgaTickMs / 1000));
        return;
    }
    if (id != IDT_MONITOR) return;
    // A held input is silent by our own doing, not the source's.
    if (m_bInputRunning && !m_bInputHeld) {
        m_nIdleSeconds += kTickSeconds;
        if (m_nIdleSeconds >= kIdleRestartSeconds) {
            m_nIdleSeconds = 0;
            StopInput();
            // Gives the source time to notice the close before it is opened again.
            std::this_thread::sleep_for(m_restartPause);
            StartInput();
        }
    }
    // Read after the restart: a mode-2 or mode-3 restart has stopped the uplink.
    if (m_bUplinkEnabled && m_pUplink) m_pUplink->OnReconnectTimer();
}

void CStelvaneDlg::OnClose() {
    CloseLogFile();
    if (m_SerialPort.IsOpen()) m_SerialPort.Close();
    if (m_NetServer.IsRunning()) m_NetServer.StopServer();
    if (m_NetClient.IsConnected()) m_NetClient.Disconnect();
    if (m_pUplink && m_pUplink->m_bAutoConnect) {
        m_pUplink->m_bAutoConnect = 0;
        m_pUplink->Close();
    }
    m_extraOutputs.Stop();
    m_recordings.Stop();
    StopLocalOutputs();
    // Stopped: a timer tick that still comes before the dialog ends must neither reopen
    // an input nor reconnect the uplink.
    m_bInputRunning = 0;
    m_bUplinkEnabled = 0;
    std::this_thread::sleep_for(m_closePause);
    CDialog::OnClose();
}

CStelvaneDlg::InputCloser::~InputCloser() {
    // The serial port's monitor thread reads its handle: close it first, then it is gone.
    dlg.m_SerialPort.Close();
    dlg.m_NetServer.m_hNotifyWnd = 0;
    dlg.m_NetServer.StopServer();
    dlg.m_NetClient.m_hNotifyWnd = 0;
    dlg.m_NetClient.Disconnect();
}

}  // namespace app
