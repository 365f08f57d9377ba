#pragma once
// CExtraOutputsDlg: the extra outputs as four rows of fields (enabled, host, port, user,
// password, mount point, protocol) and live columns (state, bytes sent and dropped, the last
// status text) refreshed once a second from the running outputs. The fields are editable only
// while no run is going; OK then takes them, otherwise the dialog only closes.
// Window thread only.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "app/ExtraOutputs.h"
#include "app/ExtraOutputsResource.h"
#include "platform/Dialog.h"
#include "settings/ExtraSettings.h"

namespace app {

class CExtraOutputsDlg : public platform::CDialog {
  public:
    static constexpr std::size_t kRows = settings::ExtraSettings::kMaxOutputs;

    // outputs: the stored rows (fewer than kRows leaves the rest empty); live: the running
    // outputs whose state the rows show, or null; running: whether a run is going.
    CExtraOutputsDlg(std::vector<settings::ExtraOutputSettings> outputs, const ExtraOutputs* live,
                     bool running, platform::EventLoop* loop = nullptr);

    // After IDOK: the rows as stored (empty rows left out, the order kept).
    std::vector<settings::ExtraOutputSettings> Outputs() const;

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
        int bTls = 0;       // kept as stored; not shown yet
    };
    std::array<Row, kRows> m_rows;

  protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

  private:
    void SetLabel(std::size_t row, ExtraField field, const std::string& text);

    const ExtraOutputs* m_live;
    const bool m_running;
};

// The text of the state column: what the output does now, with the local time of its next
// attempt while it waits.
std::string ExtraStateText(const uplink::ExtraUplink::Status& status,
                           std::chrono::system_clock::time_point now);

}  // namespace app
