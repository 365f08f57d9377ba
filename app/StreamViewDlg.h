#pragma once
// CStreamViewDlg: the modeless "数据流" window. It shows what the main dialog's stream
// monitor holds (station, message table, satellites, health, bytes per second) and reads
// it again once a second while it is open. It never feeds the monitor: decoding goes on
// whether the window is open or not. Owned by the main dialog; window thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/BytesPerSecondPlot.h"
#include "app/MessageTableList.h"
#include "app/StreamDecoding.h"
#include "controls/Dialog.h"
#include "controls/DialogView.h"
#include "controls/Static.h"
#include "rtcm/StreamMonitor.h"

namespace app {

class CStreamViewDlg : public platform::CDialog {
  public:
    using Clock = std::function<rtcm::TimePoint()>;

    // decoding and clock must outlive the dialog.
    CStreamViewDlg(StreamDecoding& decoding, Clock clock, platform::EventLoop* loop = nullptr);
    ~CStreamViewDlg() override;

    // Shows the window (created on first use) with the present figures, and keeps them
    // fresh; shown already, it is only brought up again.
    void Open();
    // Hides the window and stops refreshing; Open shows it again.
    void Close();
    bool IsOpen() const { return m_open; }
    // Reads the monitor into the controls.
    void Refresh();

    // The controls' content, as the user sees it.
    std::string m_strStation;
    std::string m_strSatellites;
    std::string m_strHealth;
    platform::CStatic m_staticStation;
    platform::CStatic m_staticSatellites;
    platform::CStatic m_staticHealth;
    CMessageTableList m_listMessages;
    CBytesPerSecondPlot m_plot;

  protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

  private:
    StreamDecoding& m_decoding;
    Clock m_clock;
    std::unique_ptr<platform::DialogView> m_view;
    bool m_open = false;
};

// The template of the stream view.
platform::DialogTemplate StreamViewDialogTemplate();

}  // namespace app
