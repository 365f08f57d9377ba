#pragma once
// CStelvaneDlg: the main dialog. It owns everything the relay needs (input channels,
// source table, uplink, receive log, counters, options) and runs every handler of the
// program on its window thread. Workers reach it only through SendMessage to its handle.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AlertWatch.h"
#include "app/ColorListBox.h"
#include "app/ExtraOutputs.h"
#include "app/LocalOutputs.h"
#include "app/Ntrip2AnswerReader.h"
#include "app/Recordings.h"
#include "app/StreamAnswerFilter.h"
#include "app/StreamDecoding.h"
#include "app/StreamViewDlg.h"
#include "channels/Communicate_Net_Client.h"
#include "channels/Communicate_Net_Server.h"
#include "channels/Communicate_SerialPort.h"
#include "controls/Button.h"
#include "controls/ComboBox.h"
#include "controls/Dialog.h"
#include "controls/Edit.h"
#include "controls/ProgressCtrl.h"
#include "controls/Static.h"
#include "platform/File.h"
#include "platform/TlsSession.h"
#include "platform/Translate.h"
#include "rtcm/StreamMonitor.h"
#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"
#include "sourcetable/SourceTable.h"
#include "uplink/CStaticReferenceStation_Client.h"

namespace app {

class CStelvaneDlg : public platform::CDialog {
  public:
    // The dialog runs on loop (null: the calling thread's loop).
    explicit CStelvaneDlg(platform::EventLoop* loop = nullptr);
    ~CStelvaneDlg() override;

    // Enables the controls for an input mode (0..3) and a running state (0 or 1); a mode
    // outside 0..3 leaves the input controls as they are.
    void UpdateControls(int mode, int running);

    // Settings file <m_strAppDir>/Stelvane.cfg. A missing or unreadable file keeps the
    // members as they are; a failed save is reported in a message box.
    void LoadSettings();
    void SaveSettings();
    // The members as the settings file keeps them (a serial port by its name alone).
    settings::StelvaneSettings SettingsFromMembers() const;
    // Settings from outside the window (the web console), taken as typed ones are: into the
    // members, the controls and the extra settings, then saved to both files. Between runs.
    void TakeSettings(const settings::StelvaneSettings& values,
                      const settings::ExtraSettings& extra);

    // Handlers of the message map.
    void OnSelchangeCommType();
    void OnOptionClicked();
    void OnStart();
    void OnStop();
    void OnClear();
    void OnSend();
    void OnTimer(WPARAM id);
    LRESULT OnChannelData(WPARAM wParam, LPARAM lParam);
    LRESULT OnChannelEvent(WPARAM wParam, LPARAM lParam);
    LRESULT OnUplinkStatus(WPARAM wParam, LPARAM lParam);
    BOOL PreTranslateMessage(platform::MSG* msg) override;

    // Lists the serial port names shown in list 1010, in ascending port order; the
    // platform's port table unless replaced before the dialog is created.
    std::function<std::vector<std::string>()> m_listSerialPorts;

    // Members, in this order, bound as DoDataExchange says.
    platform::HICON m_hIcon;
    platform::CComboBox m_comboCommType;
    int m_nCommType = 0;
    platform::CComboBox m_comboComPort;
    std::string m_strComPort = "COM1";
    platform::CComboBox m_comboComBaud;
    std::string m_strComBaud = "115200";
    platform::CComboBox m_comboNetworkIP;
    std::string m_strNetworkIP;
    platform::CComboBox m_comboNetworkPort;
    std::string m_strNetworkPort = "6060";
    platform::CEdit m_editNetworkUser;
    platform::CEdit m_editNetworkPassword;
    platform::CComboBox m_comboMountPoint;
    std::string m_strNetworkUser = "User";
    std::string m_strNetworkPassword;
    std::string m_strNetworkMountPoint;
    int m_bDisplay = 1;
    int m_bHex = 1;
    int m_bAutoSave = 1;
    platform::CButton m_btnStart;
    platform::CButton m_btnStop;
    CColorListBox m_listRecv;
    platform::CStatic m_staticRecv;
    std::string m_strRecv = platform::Tr("接收:");
    std::string m_strAppDir;
    int m_nIdleSeconds = 0;
    int m_nRecvBytes = 0;
    // When the input last delivered a byte; zero when none came in this run.
    std::chrono::steady_clock::time_point m_lastDataAt{};
    int m_nOutputBytes = 0;
    char m_szTextLine[500] = {};
    int m_bGetSourceTable = 0;
    CSourceTable m_SourceTable;
    platform::CFile m_fileLog;
    int m_bLogOpen = 0;
    CCommunicate_Net_Client m_NetClient;
    CCommunicate_Net_Server m_NetServer;
    CCommunicate_SerialPort m_SerialPort;
    std::unique_ptr<CStaticReferenceStation_Client> m_pUplink;
    std::string m_strSendText;
    platform::CButton m_btnSend;
    int m_bInputRunning = 0;
    int m_bUplinkEnabled = 0;
    std::string m_strOutputServerIP;
    std::string m_strOutputServerPort = "8000";
    std::string m_strOutputServerUser;
    std::string m_strOutputServerPassword;
    std::string m_strOutputServerMountpoint;
    platform::CComboBox m_comboOutputServerIP;
    platform::CComboBox m_comboOutputServerPort;
    platform::CEdit m_editOutputServerUser;
    platform::CEdit m_editOutputServerPassword;
    platform::CEdit m_editOutputServerMountpoint;
    platform::CStatic m_staticUplinkStatus;
    std::string m_strUplinkStatus;
    platform::CStatic m_staticOutput;
    std::string m_strOutput;
    platform::CProgressCtrl m_progressOutput;

  protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnSysCommand(UINT id, LPARAM lParam) override;
    void OnClose() override;
    void OnDestroy() override;

  public:
    // Relay control (StelvaneDlgRelay.cpp).
    void StartInput();
    void StopInput();
    void StartUplink(const ServerInfo& info);
    void ApplyMainLinkOptions(CStaticReferenceStation_Client& link, const ServerInfo& info);

    // Inbound data (StelvaneDlgInbound.cpp).
    // Counts, shows and logs received input bytes (in mode 3 with the HTTP/1.1 protocol
    // version, the answer's body only).
    void RecordReceived(const BYTE* bytes, int count);
    void WriteLog(const BYTE* bytes, int count);
    void ForwardToUplink(const BYTE* bytes, int count);
    // Flow control: while the main output's queue is congested the input is not read, so
    // TCP slows the source instead of the queue dropping data. The extra outputs never hold
    // it back: each drops its own oldest data when it cannot keep up.
    void HoldInput(bool hold);
    // Lets the input go when the main output is no longer congested (or is gone).
    void ReleaseInputWhenRelieved();
    bool m_bInputHeld = false;
    void AddEventLine(const std::string& text);  // a red line at the end of the list
    std::string m_strLastEventLine;              // the text of the last one, for the alerts

    // Receive list display (StelvaneDlgDisplay.cpp).
    void ShowHex(const BYTE* bytes, int count);
    void ShowText(const BYTE* bytes, int count);

    // Manual send (StelvaneDlgSend.cpp).
    bool SaveSendText();
    bool LoadSendText();

    // Stream insight (StelvaneDlgStream.cpp). Every input chunk is decoded, the dialog
    // open or not; in mode 3 only the stream after the caster's answer.
    void DecodeStream(const BYTE* bytes, int count);
    void OnStreamView();
    // What the input stream carries, since the last 开始, every chunk fed so far decoded.
    const rtcm::StreamMonitor& StreamMonitor() { return m_streamDecoding.Monitor(); }
    // Whether chunks are decoded at all: a service that prints no summary shows it nowhere.
    bool m_bDecodeStream = true;
    // The time decoding and the stream view go by; tests replace it.
    CStreamViewDlg::Clock m_streamClock = [] { return std::chrono::steady_clock::now(); };
    StreamDecoding m_streamDecoding{Loop(), m_streamClock};
    std::unique_ptr<CStreamViewDlg> m_pStreamView;  // created when first opened

    // NTRIP client input and source table (StelvaneDlgNtrip.cpp).
    // Sends the mode-3 request on the connected client, in the protocol version of the
    // options; false when it could not be sent.
    bool SendNtripClientRequest();
    // Mode 3: one received chunk of the caster's answer.
    void OnNtripChannelData(const BYTE* bytes, int count);
    void OnSourceTableData(const BYTE* bytes, int count);
    // Mode 3: hands on to ForwardToUplink only the stream bytes of a chunk; fetchingTable
    // is m_bGetSourceTable as it was before OnSourceTableData saw the chunk.
    void ForwardNtripStream(const BYTE* bytes, int count, bool fetchingTable);
    // Mode 3: the client connection has ended (before the run stops).
    void OnNtripConnectionClosed();
    void LoadSourceTableCache();

    // Extra outputs (StelvaneDlgExtra.cpp). StelvaneExtra.cfg in m_strAppDir: a missing file
    // means none; an unreadable one is set aside with a warning. Saved at Start and when the
    // extra outputs dialog is confirmed.
    void LoadExtraSettings();
    void SaveExtraSettings();
    void OnExtraOutputsClicked();
    void OnExtraOutputsTick();
    settings::ExtraSettings m_extraSettings;
    ExtraOutputs m_extraOutputs{Loop()};
    // Every status text of an extra output with the output's name (mount@host:port); the
    // status label shows the main output's texts only.
    std::function<void(const std::string& name, const std::string& text)> m_onExtraOutputText;
    // The alerts of <Alerts>: armed at every Start, paused by the user's Stop.
    AlertWatch m_alertWatch{*this};
    // What the main output makes of the stream (MainOutput's <Shaping>), set at each Start.
    OutputShaping m_mainShaping;
    // The local outputs (StelvaneDlgLocal.cpp): started with the relay and handed every chunk
    // the extra outputs get; their lines come with the output's name.
    LocalOutputs m_localOutputs;
    std::function<void(const std::string& name, const std::string& text)> m_onLocalOutputText;

    // Recordings beside the receive log (StelvaneDlgRecording.cpp): started at Start from
    // the extra settings, fed what the outputs get, stopped at Stop.
    void StartRecordings();
    Recordings m_recordings{Loop()};
    // One line per recording file closed (the service prints it).
    std::function<void(const recording::ClosedFile&)> m_onRecordingClosed;

  private:
    void StartLocalOutputs();
    void StopLocalOutputs();
    void StartExtraOutputs();
    void UpdateExtraOutputsMark();

    // --- Relay control and inbound data: private members (StelvaneDlgRelay/Inbound.cpp) ---
  public:
    // Waits on the window thread: before the watchdog reopens a silent input, and before
    // the window closes. Tests shorten them.
    std::chrono::milliseconds m_restartPause{3000};
    std::chrono::milliseconds m_closePause{500};
    // After a failed write the receive log stays closed this long before the next chunk tries
    // the same file again (a full disk). Tests shorten it.
    std::chrono::milliseconds m_logRetryPause{60000};

  private:
    // Closes the inputs without reports when the dialog is destroyed. Declared after every
    // member a report handler touches, so it runs before they go.
    struct InputCloser {
        CStelvaneDlg& dlg;
        ~InputCloser();
    };

    // Closes the log and forgets a failed one: the next chunk opens a new file.
    void CloseLogFile();
    // Opens the log at path (named by the local time it was first opened), appending to it.
    bool OpenLogFile(const std::string& path);
    // Closes and deletes the uplink; deferred when its own status report is on the stack.
    void DiscardUplink();
    // Sends the text into the open input; false only when the serial line refused it (the
    // TCP channels report a failed send themselves, as a lost connection or client).
    bool SendToInput(const std::string& text);

    // The receive log's file: open, or waiting for its retry when closed after a failed
    // write, which came at m_logFailedAt.
    std::string m_strLogPath;
    std::chrono::steady_clock::time_point m_logFailedAt;
    bool m_bLogWriteWarned = false;  // the failed-log warning of this run has been shown
    bool m_bLogResumed = false;      // the log was written again after a failure this run
    int m_nUplinkStatusDepth = 0;    // OnUplinkStatus calls on the stack
    InputCloser m_inputCloser{*this};
    // --- end relay ---

    // --- Display: private members (StelvaneDlgDisplay.cpp) ---
    // Row of m_listRecv that shows m_szTextLine, or -1 while the pending line is not shown.
    int m_nTextLineRow = -1;
    // Removes the shown pending line from the list, if it is still there as shown.
    void RemoveShownTextLine();
    // --- end display ---

    // --- NTRIP client: private members (StelvaneDlgNtrip.cpp) ---
    // Keeps the answer header of the current mode-3 connection out of the relayed stream.
    StreamAnswerFilter m_ntripAnswerFilter;
    // The current mode-3 connection asked for the source table: none of it is relayed,
    // even after the table has completed.
    bool m_bNtripTableRequest = true;
    // The current mode-3 connection asked in the HTTP/1.1 protocol version: only the body of
    // its answer is looked at. Empty for the first version.
    std::optional<Ntrip2AnswerReader> m_ntrip2Answer;
    // Received bytes of that answer while its first line is not complete: a caster that
    // answers in the first version after all has them read as such.
    std::string m_ntrip2Head;
    bool m_bNtrip2BodyStarted = false;
    bool m_bNtrip2Failed = false;  // reported; nothing more of the answer is read
    // The options' TLS for the input of the current mode, or none.
    std::optional<platform::TlsOptions> InputTls() const;
    void TakeFirstVersionChunk(const BYTE* bytes, int count);
    void TakeNtrip2Result(const Ntrip2AnswerReader::Result& result);
    void StartNtrip2Body();
    void FailNtrip2Answer(const std::string& text);
    void ForwardNtripAnswer(const StreamAnswerFilter::Result& result);
    void OnSourceTableComplete();
    void FillMountPointList();
    // The GGA sentence of the current mode-3 stream request: sent after the request and then
    // every GgaEvery seconds (IDT_GGA), while the connection lasts.
    bool m_bGgaDue = false;  // the current connection asked for a stream and GGA is on
    int m_nGgaSeconds = 0;   // since the last sentence
    void SendGga();
    void OnGgaTick(int seconds);
    // --- end NTRIP client ---

    void MembersFromSettings(const settings::StelvaneSettings& values);
    // A settings file that cannot be read is moved aside, never written over.
    void SetAsideUnreadableSettings(const std::string& path, const settings::XmlLoadError& error);
    // Set when such a file could not be moved: the settings are then never saved over it.
    bool m_bKeepUnreadableSettings = false;
    void RegisterMessageMap();
    void FillSerialPortList();
    void EnableInputControls(int mode, int running);
    void EnableControl(int id, bool enable);
};

}  // namespace app
