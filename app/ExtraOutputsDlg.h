#pragma once
// CExtraOutputsDlg, the connection options: the extra outputs as four rows of fields
// (enabled, host, port, user, password, mount point, protocol, TLS) with live columns (state,
// bytes sent and dropped, the last status text) refreshed once a second from the running
// outputs, and below them the options of the NTRIP client input (version, TLS), of the main
// output (protocol, TLS), the CA file of private casters, the web console and the alerts.
// 整形… beside each output opens what that output makes of the stream (CShapingDlg). The
// fields are editable only while no run is going; OK then takes them, otherwise the dialog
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

class CExtraOutputsDlg : public platform::CDialog {
  public:
    static constexpr std::size_t kRows = settings::ExtraSettings::kMaxOutputs;

    // values: the stored options and rows (fewer than kRows leaves the rest empty); live: the
    // running outputs whose state the rows show, or null; running: whether a run is going.
    CExtraOutputsDlg(settings::ExtraSettings values, const ExtraOutputs* live, bool running,
                     platform::EventLoop* loop = nullptr);

    // After IDOK: the rows as stored (empty rows left out, the order kept).
    std::vector<settings::ExtraOutputSettings> Outputs() const;
    // After IDOK: everything as stored, the rows as Outputs() gives them.
    settings::ExtraSettings Values() const;

    // Updates the live columns from the running outputs.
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
    };
    std::array<Row, kRows> m_rows;

    // The options, bound by DoDataExchange.
    int m_nInputVersion = 0;  // index into kProtocolNames
    int m_bInputTls = 0;
    int m_nMainProtocol = 0;  // index into kMainProtocolNames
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
    void SetLabel(std::size_t row, ExtraField field, const std::string& text);
    // Opens the shaping dialog on `options`; takes what it returns when nothing runs.
    void EditShaping(rtcm::ShapingOptions& options);

    const settings::ExtraSettings m_stored;  // what Values() keeps beyond the fields
    const ExtraOutputs* m_live;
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
