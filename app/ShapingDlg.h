#pragma once
// CShapingDlg: what one output makes of the stream (see rtcm/ShapingOptions.h), opened from
// the connection options for the main output or an extra output. Every field may stay empty;
// the position is typed as ECEF X Y Z in metres or as latitude, longitude (degrees) and
// ellipsoidal height, and kept as ECEF. OK checks the fields and names the first that cannot
// be used; read-only while a run is going. Window thread only.
#include "controls/Dialog.h"
#include "rtcm/ShapingOptions.h"
#include "settings/ShapingFields.h"

namespace app {

// The dialog's fields and their reading are those of settings/ShapingFields.h, which the web
// console shares.
using settings::FieldsOf;
using settings::OptionsOf;
using settings::ShapingFields;

class CShapingDlg : public platform::CDialog {
  public:
    CShapingDlg(const rtcm::ShapingOptions& options, bool running,
                platform::EventLoop* loop = nullptr);

    // After IDOK: the options as typed.
    const rtcm::ShapingOptions& Options() const { return m_options; }

    ShapingFields m_fields;

  protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    rtcm::ShapingOptions m_options;
    const bool m_running;
};

}  // namespace app
