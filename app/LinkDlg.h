#pragma once
// CLinkDlg: how one output reaches its caster, opened from the connection options for the
// main output or an extra output: the login only once corrections flow and the logout when
// they stop, up to two backup casters and when to move to them and back. OK checks the
// fields as the settings file is read and names the first that cannot be used; read-only
// while a run is going. Window thread only.
#include <optional>
#include <string>

#include "controls/Dialog.h"
#include "settings/ExtraSettings.h"

namespace app {

// The dialog's fields as typed.
struct LinkFields {
    int bWaitForRtcm = 0;
    std::string strIdleLogout;
    std::string strBackup1;
    std::string strBackup2;
    std::string strFailoverAfter;
    std::string strReturnAfter;
};

LinkFields LinkFieldsOf(const settings::ExtraOutputSettings& output);
// `output` with the fields' link options; none when a field cannot be used, whose label
// (untranslated, as the template shows it before Tr) `invalid` then names.
std::optional<settings::ExtraOutputSettings> LinkOptionsOf(const LinkFields& fields,
                                                           settings::ExtraOutputSettings output,
                                                           const char*& invalid);

class CLinkDlg : public platform::CDialog {
  public:
    CLinkDlg(const settings::ExtraOutputSettings& output, bool running,
             platform::EventLoop* loop = nullptr);

    // After IDOK: the output with its link options as typed, everything else as given.
    const settings::ExtraOutputSettings& Output() const { return m_output; }

    LinkFields m_fields;

  protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

  private:
    settings::ExtraOutputSettings m_output;
    const bool m_running;
};

}  // namespace app
