#pragma once
// CShapingDlg: what one output makes of the stream (see rtcm/ShapingOptions.h), opened from
// the connection options for the main output or an extra output. Every field may stay empty;
// the position is typed as ECEF X Y Z in metres or as latitude, longitude (degrees) and
// ellipsoidal height, and kept as ECEF. OK checks the fields and names the first that cannot
// be used; read-only while a run is going. Window thread only.
#include <optional>
#include <string>

#include "controls/Dialog.h"
#include "rtcm/ShapingOptions.h"

namespace app {

// The dialog's fields as typed.
struct ShapingFields {
    std::string strMessages;
    std::string strPosition;
    std::string strAntennaHeight;
    std::string strPositionEvery;
    std::string strAntenna;
    std::string strSetupId;
    std::string strAntennaSerial;
    std::string strReceiverType;
    std::string strFirmware;
    std::string strReceiverSerial;
    int bSend1008 = 0;
    std::string strDescriptorEvery;
    std::string strStationId;
    int bMsm4 = 0;
    int bDropOther = 0;
};

ShapingFields FieldsOf(const rtcm::ShapingOptions& options);
// The options of the fields; none when a field cannot be used, whose label (untranslated,
// as the template shows it before Tr) `invalid` then names.
std::optional<rtcm::ShapingOptions> OptionsOf(const ShapingFields& fields, const char*& invalid);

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
