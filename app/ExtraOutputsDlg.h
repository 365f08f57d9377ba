#pragma once
// CExtraOutputsDlg, the connection options, on tabs: the outputs (the main output's protocol
// and TLS, the extra outputs as four rows of fields with live columns refreshed once a
// second from the running outputs, the CA file of private casters), the NTRIP client input
// (version, TLS, GGA), the local outputs (four rows, each with its live client count), the
// web console and the alerts, and the recordings. 整形… beside each output opens what that
// output makes of the stream (CShapingDlg), 链路… how it reaches its caster (CLinkDlg). The
// fields are editable only while no run is going; OK then takes them once every field can
// be used (else it names the first that cannot and shows its tab), otherwise the dialog
// only closes.
// Window thread only.
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/ExtraOutputs.h"
#include "app/ExtraOutputsResource.h"
#include "controls/Dialog.h"
#include "settings/ExtraSettings.h"

namespace app {

class LocalOutputs;

class CExtraOutputsDlg : public platform::CDialog {
  public:
    static constexpr std::size_t kRows = settings::ExtraSettings::kMaxOutputs;
    static constexpr std::size_t kLocalRows = settings::ExtraSettings::kMaxLocalOutputs;

    // values: the stored options and rows (fewer than kRows leaves the rest empty); live: the
    // running outputs whose state the rows show, or null; running: whether a run is going.
    CExtraOutputsDlg(settings::ExtraSettings values, const ExtraOutputs* live, bool running,
                     platform::EventLoop* loop = nullptr);

    // After IDOK: the rows as stored (empty rows left out, the order kept).
    std::vector<settings::ExtraOutputSettings> Outputs() const;
    // After IDOK: the local outputs as stored (empty rows left out, the order kept).
    std::vector<settings::LocalOutputSettings> LocalOutputRows() const;
    // After IDOK: everything as stored, the rows as Outputs() gives them.
    settings::ExtraSettings Values() const;
    // The running local outputs whose client counts the local rows show, or null.
    void ShowClientsOf(const LocalOutputs* local) { m_local = local; }

    // Updates the live columns from the running outputs, the local rows' client counts too.
    void RefreshRows();

    // The row's fields, bound by DoDataExchange.
    struct Row {
        int bEnabled = 0;
        std::string strHost;
        std::string strPort = "2101";
        std::string strUser;
        std::string strPassword;
        std::string strMountpoint;
        int nProtocol = 0;  // index into kProtocolNames
        int bTls = 0;
        rtcm::ShapingOptions shaping{};  // kept with its row
        // Its corrections and backup options (CLinkDlg); the rest of it is unused.
        settings::ExtraOutputSettings link{};
    };
    std::array<Row, kRows> m_rows;

    // A local output's fields, bound by DoDataExchange; numbers as typed.
    struct LocalRow {
        int bEnabled = 0;
        int nKind = 0;  // index into kLocalKindNames
        std::string strListen, strTarget, strBaud = "115200", strMountpoint, strIdentifier,
                                          strCountry, strUser, strPassword, strMaxClients = "32";
        int bTls = 0;
        std::string strCertFile, strKeyFile;
        rtcm::ShapingOptions shaping{};
    };
    std::array<LocalRow, kLocalRows> m_localRows;

    // The options, bound by DoDataExchange.
    int m_nInputVersion = 0;  // index into kProtocolNames
    int m_bInputTls = 0;
    int m_nGgaMode = 0;  // index into kGgaModeNames
    std::string m_strGgaPosition;
    std::string m_strGgaEvery;  // as typed
    int m_nMainProtocol = 0;    // index into kMainProtocolNames
    int m_bMainTls = 0;
    std::string m_strCaFile;
    // The web console that stelvaned serves from this folder. The password field starts
    // empty: the file keeps only its hash, and an empty field leaves it as it is.
    int m_bWebEnabled = 0;
    std::string m_strWebListen;
    std::string m_strWebUser;
    std::string m_strWebPassword;
    // The alerts: After as typed (checked at OK), the command and the webhook.
    std::string m_strAlertAfter;
    std::string m_strAlertCommand;
    std::string m_strAlertWebhook;
    // What the main output makes of the stream; each row keeps its own.
    rtcm::ShapingOptions m_mainShaping;
    // The main output's corrections and backup options.
    settings::ExtraOutputSettings m_mainLink;
    // The recording group: as the fields show them (numbers as typed).
    struct RecordingFields {
        int bRaw = 0;
        int nRawPeriod = 0;  // 0 every hour, 1 every day
        int bRinex = 0;
        int nRinexPeriod = 0;  // 0 every day, 1 every hour
        int bGzip = 0;
        std::string strKeepDays, strKeepMB, strDir, strName, strStation, strMonument, strReceiver,
            strCountry;
    };
    RecordingFields m_recording;

  protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

  private:
    // Why the alert fields cannot be taken, in the program's language; empty when they can.
    std::string AlertFieldsProblem() const;
    std::string GgaFieldsProblem() const;
    std::string LocalFieldsProblem() const;
    // Enables the fields of local row `row` that its kind uses (none while running).
    void EnableLocalRow(std::size_t row);
    void RefreshLocalRows();
    void SetLabel(std::size_t row, ExtraField field, const std::string& text);
    // Opens the shaping dialog on `options`; takes what it returns when nothing runs.
    void EditShaping(rtcm::ShapingOptions& options);
    // Opens the link dialog on `output`; takes what it returns when nothing runs.
    void EditLink(settings::ExtraOutputSettings& output);

    const settings::ExtraSettings m_stored;  // what Values() keeps beyond the fields
    const ExtraOutputs* m_live;
    const LocalOutputs* m_local = nullptr;
    const bool m_running;
};

// The alerts' After field as seconds; empty when it is not a whole number from 1 to
// AlertSettings::kMaxAfterSeconds.
std::optional<int> AlertSeconds(const std::string& text);

// The text of the state column: what the output does now, with the local time of its next
// attempt while it waits.
std::string ExtraStateText(const uplink::ExtraUplink::Status& status,
                           std::chrono::system_clock::time_point now);

}  // namespace app
