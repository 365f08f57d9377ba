#pragma once
// CAboutDlg: the About box with the program's version and build date. Window thread only.
#include <string>

#include "controls/Dialog.h"

namespace app {

class CAboutDlg : public platform::CDialog {
  public:
    explicit CAboutDlg(platform::EventLoop* loop = nullptr);

    std::string m_strBuildDate;  // label 1000

    // "Build Date: " and the date written as "Oct 22 2015", from a compiler date such as
    // "Oct  2 2015" (its day padded with a blank) -> "Oct 2 2015".
    static std::string BuildDateText(const std::string& compilerDate);

  protected:
    void DoDataExchange(platform::CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

}  // namespace app
