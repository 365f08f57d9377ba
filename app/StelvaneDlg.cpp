/*
 * Sets up the main dialog: it registers the message map, binds members to controls, loads the
 * settings file at start and saves it when options change, and enables controls by input mode and
 * run state. Loading, saving and TakeSettings all pass through one settings::StelvaneSettings
 * copy, built by SettingsFromMembers and applied by MembersFromSettings. OnInitDialog fills the
 * port list and loads both settings files before its final UpdateData(FALSE), so a stored port
 * name can select its list entry. A settings file that cannot be read is renamed aside; if it
 * cannot be renamed, it is kept and never written over.
 */
#include "app/StelvaneDlg.h"

#include "app/AboutDlg.h"
#include "app/DialogTexts.h"
#include "app/ExtraOutputsResource.h"
#include "app/Resource.h"
#include "app/StreamViewResource.h"
#include "controls/MessageBox.h"
#include "platform/AppDir.h"
#include "platform/SerialPortTable.h"
#include "platform/Text.h"
#include "settings/StelvaneSettings.h"
#include "settings/UnreadableFile.h"
#include "settings/UnusableValues.h"

namespace app {

using namespace platform;

namespace {

// Input controls per mode (0 serial, 1 TCP server, 2 TCP client, 3 NTRIP client): a control
// is enabled when its mode uses it and the input is stopped.
struct InputControlUse {
    int id;
    // Indexed by the input mode. UpdateControls checks that the mode is in 0..3 before indexing.
    bool usedInMode[4];
};

// For example, in mode 2 (TCP client) only the IP and port are enabled; the serial, user, password
// and mount point controls are disabled.
constexpr InputControlUse kInputControls[] = {
    {IDC_COM_PORT, {true, false, false, false}},
    {IDC_COM_BAUD, {true, false, false, false}},
    {IDC_NETWORK_IP, {false, false, true, true}},
    {IDC_NETWORK_PORT, {false, true, true, true}},
    {IDC_NETWORK_USER, {false, false, false, true}},
    {IDC_NETWORK_PASSWORD, {false, false, false, true}},
    {IDC_MOUNT_POINT, {false, false, false, true}},
};

// The main output's fields depend on the run state alone: they are editable only while stopped.
constexpr int kOutputControls[] = {IDC_OUTPUT_IP, IDC_OUTPUT_PORT, IDC_OUTPUT_USER,
                                   IDC_OUTPUT_PASSWORD, IDC_OUTPUT_MOUNTPOINT};

// Horizontal extent given to the receive list in OnInitDialog, so that lines longer than the
// list's width can be scrolled to.
constexpr int kReceiveListExtent = 3000;

// The file keeps a port by its name ("COM33"), not by the list text that shows its device
// ("COM33 (/dev/ttyUSB0)"); a typed device path is kept as typed.
std::string StoredPortName(const std::string& text) {
    const std::string port = Trim(text);
    if (port.empty() || port.front() == '/') return port;
    // "COM33 (/dev/ttyUSB0)" has its first space at index 5, which gives "COM33". "COM3" has no
    // space, so find returns npos and the whole name is kept.
    return port.substr(0, port.find(' '));
}

// The port field shows the list entry of the port a text names ("COM3" and
// "COM3 (/dev/ttyS2)" both select that entry), never another port whose name merely begins
// the same way ("COM33"); a text naming no listed port stays as it is.
void ExchangeSerialPort(CDataExchange* pDX, CComboBox& combo, std::string& text) {
    if (pDX->IsBindPass()) return;
    if (pDX->m_bSaveAndValidate) {
        // The text is read back as shown, device included; SettingsFromMembers cuts it down to the
        // name.
        text = combo.GetWindowText();
        return;
    }
    const std::string name = StoredPortName(text);
    for (int i = 0; i < combo.GetCount(); ++i) {
        // Names are compared after cutting: "COM3" matches the entry "COM3 (/dev/ttyS2)" but not
        // "COM33 (...)". An empty name never selects an entry.
        if (!name.empty() && StoredPortName(combo.GetLBText(i)) == name) {
            combo.SetCurSel(i);
            return;
        }
    }
    // A port missing from the list is not lost: its text stays in the field and is saved back as
    // it was.
    combo.SetWindowText(text);
}

// The mount-point placeholder is stored and compared in Chinese; the field shows it in the
// current language, and a shown placeholder reads back as the stored one.
void ExchangeMountPoint(CDataExchange* pDX, std::string& text) {
    if (pDX->IsBindPass()) return;
    if (pDX->m_bSaveAndValidate) {
        DDX_Text(pDX, IDC_MOUNT_POINT, text);
        // Mapping the translated placeholder back to kMountPointPrompt lets OnInitDialog and the
        // rest of the program compare with the stored form in any language.
        if (text == Tr(kMountPointPrompt)) text = kMountPointPrompt;
        return;
    }
    // Only the shown copy is translated; the member keeps the stored form.
    std::string shown = text == kMountPointPrompt ? Tr(kMountPointPrompt) : text;
    DDX_Text(pDX, IDC_MOUNT_POINT, shown);
}

}  // namespace

// The port list defaults to the platform's port table; tests may replace m_listSerialPorts before
// the dialog is created.
CStelvaneDlg::CStelvaneDlg(EventLoop* loop)
    : CDialog(MainDialogTemplate(), loop),
      m_listSerialPorts(&SerialPortTable::List),
      m_hIcon(IDR_MAINFRAME),
      m_strNetworkIP(kDefaultInputHost),
      m_strNetworkPassword(kDefaultInputPassword) {
    // Handlers are registered here, before the dialog is shown. Each one captures this.
    RegisterMessageMap();
}

CStelvaneDlg::~CStelvaneDlg() = default;

void CStelvaneDlg::RegisterMessageMap() {
    OnCbnSelchange(IDC_COMM_TYPE, [this] { OnSelchangeCommType(); });
    OnMessage(WM_CHANNEL_DATA, [this](WPARAM w, LPARAM l) { return OnChannelData(w, l); });
    OnMessage(WM_CHANNEL_EVENT, [this](WPARAM w, LPARAM l) { return OnChannelEvent(w, l); });
    OnMessage(WM_UPLINK_STATUS, [this](WPARAM w, LPARAM l) { return OnUplinkStatus(w, l); });
    OnBnClicked(IDC_START, [this] { OnStart(); });
    OnBnClicked(IDC_STOP, [this] {
        m_alertWatch.Pause();  // stopped on purpose: nothing to alert about
        OnStop();
    });
    // The three option check boxes share one handler, which reads the controls, saves the settings
    // and shows them again.
    for (int id : {IDC_DISPLAY, IDC_HEX, IDC_AUTO_SAVE}) {
        OnBnClicked(id, [this] { OnOptionClicked(); });
    }
    // The WPARAM is the id of the timer that fired; the handler always returns 0.
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
        OnTimer(id);
        return LRESULT{0};
    });
    OnBnClicked(IDC_CLEAR, [this] { OnClear(); });
    OnBnClicked(IDC_SEND, [this] { OnSend(); });
    OnBnClicked(IDC_EXTRA_OUTPUTS, [this] { OnExtraOutputsClicked(); });
    OnBnClicked(IDC_STREAM_VIEW, [this] { OnStreamView(); });
}

void CStelvaneDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMM_TYPE, m_comboCommType);
    DDX_CBIndex(pDX, IDC_COMM_TYPE, m_nCommType);
    DDX_Control(pDX, IDC_COM_PORT, m_comboComPort);
    // ExchangeSerialPort works on m_comboComPort directly, so it comes after that combo's
    // DDX_Control.
    ExchangeSerialPort(pDX, m_comboComPort, m_strComPort);
    DDX_Control(pDX, IDC_COM_BAUD, m_comboComBaud);
    DDX_Text(pDX, IDC_COM_BAUD, m_strComBaud);
    DDX_Control(pDX, IDC_NETWORK_IP, m_comboNetworkIP);
    DDX_Text(pDX, IDC_NETWORK_IP, m_strNetworkIP);
    DDX_Control(pDX, IDC_NETWORK_PORT, m_comboNetworkPort);
    DDX_Text(pDX, IDC_NETWORK_PORT, m_strNetworkPort);
    DDX_Control(pDX, IDC_NETWORK_USER, m_editNetworkUser);
    DDX_Control(pDX, IDC_NETWORK_PASSWORD, m_editNetworkPassword);
    DDX_Control(pDX, IDC_MOUNT_POINT, m_comboMountPoint);
    DDX_Text(pDX, IDC_NETWORK_USER, m_strNetworkUser);
    DDX_Text(pDX, IDC_NETWORK_PASSWORD, m_strNetworkPassword);
    // The mount point goes through ExchangeMountPoint rather than a plain DDX_Text so its
    // placeholder is translated both ways.
    ExchangeMountPoint(pDX, m_strNetworkMountPoint);
    DDX_Check(pDX, IDC_DISPLAY, m_bDisplay);
    DDX_Check(pDX, IDC_HEX, m_bHex);
    DDX_Check(pDX, IDC_AUTO_SAVE, m_bAutoSave);
    DDX_Control(pDX, IDC_START, m_btnStart);
    DDX_Control(pDX, IDC_STOP, m_btnStop);
    DDX_Control(pDX, IDC_RECV_LIST, m_listRecv);
    DDX_Control(pDX, IDC_RECV_LABEL, m_staticRecv);
    DDX_Text(pDX, IDC_RECV_LABEL, m_strRecv);
    DDX_Text(pDX, IDC_SEND_TEXT, m_strSendText);
    DDX_Control(pDX, IDC_SEND, m_btnSend);
    DDX_Text(pDX, IDC_OUTPUT_IP, m_strOutputServerIP);
    DDX_Text(pDX, IDC_OUTPUT_PORT, m_strOutputServerPort);
    DDX_Text(pDX, IDC_OUTPUT_USER, m_strOutputServerUser);
    DDX_Text(pDX, IDC_OUTPUT_PASSWORD, m_strOutputServerPassword);
    DDX_Text(pDX, IDC_OUTPUT_MOUNTPOINT, m_strOutputServerMountpoint);
    DDX_Control(pDX, IDC_OUTPUT_IP, m_comboOutputServerIP);
    DDX_Control(pDX, IDC_OUTPUT_PORT, m_comboOutputServerPort);
    DDX_Control(pDX, IDC_OUTPUT_USER, m_editOutputServerUser);
    DDX_Control(pDX, IDC_OUTPUT_PASSWORD, m_editOutputServerPassword);
    DDX_Control(pDX, IDC_OUTPUT_MOUNTPOINT, m_editOutputServerMountpoint);
    DDX_Control(pDX, IDC_UPLINK_STATUS, m_staticUplinkStatus);
    DDX_Text(pDX, IDC_UPLINK_STATUS, m_strUplinkStatus);
    DDX_Control(pDX, IDC_OUTPUT_LABEL, m_staticOutput);
    DDX_Text(pDX, IDC_OUTPUT_LABEL, m_strOutput);
    DDX_Control(pDX, IDC_PROGRESS_OUTPUT, m_progressOutput);
}

BOOL CStelvaneDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    CMenu* systemMenu = GetSystemMenu();
    // The About item and its separator are added only when the window has a system menu and the
    // menu text is not empty.
    if (systemMenu && *kAboutMenuText) {
        systemMenu->AppendMenu(MF_SEPARATOR);
        systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, Tr(kAboutMenuText));
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_progressOutput.SetRange(0, 100);
    m_progressOutput.SetPos(0);
    // Both settings files live in m_strAppDir, so it is set before LoadSettings and
    // LoadExtraSettings build their paths.
    m_strAppDir = ProgramDirectory();
    FillSerialPortList();
    LoadSettings();
    LoadExtraSettings();
    // The dialog starts stopped, with input controls enabled for the loaded mode.
    UpdateControls(m_nCommType, 0);
    m_listRecv.SetHorizontalExtent(kReceiveListExtent);

    LoadSourceTableCache();
    if (m_comboMountPoint.GetCount() > 0) m_comboMountPoint.SetCurSel(0);
    m_strNetworkMountPoint = Trim(m_strNetworkMountPoint);
    if (m_strNetworkMountPoint.empty()) m_strNetworkMountPoint = kMountPointPrompt;

    // The watchdog fires every kMonitorPeriodMs and may run up to kTickLateMs late.
    SetTimer(IDT_MONITOR, kMonitorPeriodMs, kTickLateMs);
    LoadSendText();
    // Last step: pushes every member loaded above (settings, mount point, send text) into the
    // controls.
    UpdateData(FALSE);
    return TRUE;
}

void CStelvaneDlg::OnDestroy() {
    KillTimer(IDT_MONITOR);
    KillTimer(IDT_EXTRA_OUTPUTS);
    // The stream view window is released before the base class destroys the dialog.
    m_pStreamView.reset();
    CDialog::OnDestroy();
}

void CStelvaneDlg::FillSerialPortList() {
    m_comboComPort.ResetContent();
    // Without a listing function the list stays empty, and ExchangeSerialPort shows the stored
    // port as plain text.
    if (!m_listSerialPorts) return;
    for (const std::string& port : m_listSerialPorts()) m_comboComPort.AddString(port);
}

settings::StelvaneSettings CStelvaneDlg::SettingsFromMembers() const {
    settings::StelvaneSettings values;
    values.nCommType = m_nCommType;
    // The list text "COM3 (/dev/ttyS2)" is stored as "COM3"; a typed "/dev/ttyS2" is stored as
    // typed.
    values.strComPort = StoredPortName(m_strComPort);
    values.strComBaud = m_strComBaud;
    values.strNetworkIP = m_strNetworkIP;
    values.strNetworkPort = m_strNetworkPort;
    values.strNetworkUser = m_strNetworkUser;
    values.strNetworkPassword = m_strNetworkPassword;
    values.strNetworkMountPoint = m_strNetworkMountPoint;
    values.strOutputServerIP = m_strOutputServerIP;
    values.strOutputServerPort = m_strOutputServerPort;
    values.strOutputServerUser = m_strOutputServerUser;
    values.strOutputServerPassword = m_strOutputServerPassword;
    values.strOutputServerMountpoint = m_strOutputServerMountpoint;
    values.bDisplay = m_bDisplay;
    values.bHex = m_bHex;
    values.bAutoSave = m_bAutoSave;
    return values;
}

// The stored port is a bare name; the next UpdateData(FALSE) selects its entry through
// ExchangeSerialPort.
void CStelvaneDlg::MembersFromSettings(const settings::StelvaneSettings& values) {
    m_nCommType = values.nCommType;
    m_strComPort = values.strComPort;
    m_strComBaud = values.strComBaud;
    m_strNetworkIP = values.strNetworkIP;
    m_strNetworkPort = values.strNetworkPort;
    m_strNetworkUser = values.strNetworkUser;
    m_strNetworkPassword = values.strNetworkPassword;
    m_strNetworkMountPoint = values.strNetworkMountPoint;
    m_strOutputServerIP = values.strOutputServerIP;
    m_strOutputServerPort = values.strOutputServerPort;
    m_strOutputServerUser = values.strOutputServerUser;
    m_strOutputServerPassword = values.strOutputServerPassword;
    m_strOutputServerMountpoint = values.strOutputServerMountpoint;
    m_bDisplay = values.bDisplay;
    m_bHex = values.bHex;
    m_bAutoSave = values.bAutoSave;
}

// Order: members first, then the controls, then enabling for the new mode as stopped, then both
// files are saved. SaveSettings still skips a settings file that was kept as unreadable.
void CStelvaneDlg::TakeSettings(const settings::StelvaneSettings& values,
                                const settings::ExtraSettings& extra) {
    MembersFromSettings(values);
    m_extraSettings = extra;
    // Start reads the controls first: they must show the new values.
    UpdateData(FALSE);
    UpdateControls(m_nCommType, 0);
    SaveSettings();
    SaveExtraSettings();
}

void CStelvaneDlg::LoadSettings() {
    const std::string path = m_strAppDir + "/" + settings::kSettingsFileName;
    // The file keeps only what it names: elements it lacks leave their members as they are.
    settings::StelvaneSettings values = SettingsFromMembers();
    // With kMissing or kUnreadable, MembersFromSettings never runs, so the members keep their
    // values.
    const settings::SettingsLoad load = settings::ReadSettingsFile(path, values);
    switch (load.state) {
        case settings::SettingsFileState::kMissing:
            return;  // no file yet: the current values stay
        case settings::SettingsFileState::kUnreadable:
            SetAsideUnreadableSettings(path, load.error);
            return;
        case settings::SettingsFileState::kLoaded:
            break;
    }
    MembersFromSettings(values);
    // Each value the reader flagged as unusable is reported as a red event line naming the
    // settings file.
    for (const settings::UnusableValue& value : load.unusable) {
        AddEventLine(settings::DescribeUnusableValue(settings::kSettingsFileName, value));
    }
}

// Called before any member has been changed from the file, so a renamed file leaves the program on
// its current values, and the next save writes a fresh file at path.
void CStelvaneDlg::SetAsideUnreadableSettings(const std::string& path,
                                              const settings::XmlLoadError& error) {
    const std::string reason = settings::DescribeLoadError(error);
    const std::string aside = settings::SetAsideUnreadableFile(path);
    if (aside.empty()) {
        // The rename failed; this flag stops every later SaveSettings from writing over the file.
        m_bKeepUnreadableSettings = true;
        AfxMessageBox(
            Format(Tr("读取设置文件%s失败（%s），也无法将其改名；设置不会保存到该文件，请检查！"),
                   path.c_str(), reason.c_str()),
            MB_OK | MB_ICONWARNING);
        return;
    }
    AfxMessageBox(Format(Tr("读取设置文件%s失败（%s），已将其改名为%s，现使用默认设置，请检查！"),
                         path.c_str(), reason.c_str(), aside.c_str()),
                  MB_OK | MB_ICONWARNING);
}

void CStelvaneDlg::SaveSettings() {
    // What the user kept there is worth more than these settings.
    if (m_bKeepUnreadableSettings) return;
    const std::string path = m_strAppDir + "/" + settings::kSettingsFileName;
    // The file is built from the members, not the controls. A handler must call UpdateData(TRUE)
    // first for typed changes to count, as OnOptionClicked does.
    if (!settings::SaveSettingsFile(path, SettingsFromMembers())) {
        // Losing the settings unnoticed would surprise the user at the next start.
        AfxMessageBox(std::string(Tr("保存设置文件失败，请检查！")) + "\n" + path);
    }
}

// Any running value other than 0 counts as running. For example, mode 3 while stopped enables IP,
// port, user, password and mount point, Start, the output fields and the type combo, and disables
// the serial controls, Send and Stop.
void CStelvaneDlg::UpdateControls(int mode, int running) {
    const bool stopped = running == 0;
    // An out-of-range mode skips only the input controls; Send, Start, Stop, the type combo and
    // the output fields are still set.
    if (mode >= 0 && mode <= 3) {
        for (const InputControlUse& use : kInputControls) {
            EnableControl(use.id, use.usedInMode[mode] && stopped);
        }
    }
    EnableControl(IDC_SEND, !stopped);
    for (int id : kOutputControls) EnableControl(id, stopped);
    EnableControl(IDC_COMM_TYPE, stopped);
    EnableControl(IDC_START, stopped);
    EnableControl(IDC_STOP, !stopped);
}

void CStelvaneDlg::EnableControl(int id, bool enable) {
    // An id with no control in this dialog is skipped.
    if (CControl* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

// Reads the newly chosen mode, enables its controls as stopped, then writes the members back into
// the fields.
void CStelvaneDlg::OnSelchangeCommType() {
    UpdateData(TRUE);
    UpdateControls(m_nCommType, 0);
    UpdateData(FALSE);
}

void CStelvaneDlg::OnOptionClicked() {
    UpdateData(TRUE);
    SaveSettings();
    UpdateData(FALSE);
}

BOOL CStelvaneDlg::PreTranslateMessage(MSG* msg) {
    // Enter and Escape go to the focused control as ordinary keys: they must neither close
    // the dialog nor press a button.
    if (msg && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        return FALSE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CStelvaneDlg::OnSysCommand(UINT id, LPARAM lParam) {
    // Win32 keeps the low four bits of system command ids for itself, so they are masked off
    // before comparing; IDM_ABOUTBOX (0x0010) has them clear.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        // The About box runs modally on this dialog's own loop.
        CAboutDlg about(&Loop());
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

}  // namespace app
