#include "app/AboutDlg.h"

#include <sstream>

#include "app/DialogTexts.h"
#include "app/Resource.h"

namespace app {

CAboutDlg::CAboutDlg(platform::EventLoop* loop) : CDialog(AboutDialogTemplate(), loop) {}

std::string CAboutDlg::BuildDateText(const std::string& compilerDate) {
    // The compiler pads a one-digit day with a blank ("Oct  2 2015"); reading the three
    // words drops it.
    std::istringstream in(compilerDate);
    std::string month, day, year;
    in >> month >> day >> year;
    return "Build Date: " + month + " " + day + " " + year;
}

void CAboutDlg::DoDataExchange(platform::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    platform::DDX_Text(pDX, IDC_BUILD_DATE, m_strBuildDate);
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_strBuildDate = BuildDateText(__DATE__);
    UpdateData(FALSE);
    return TRUE;
}

}  // namespace app
