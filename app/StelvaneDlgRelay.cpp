// Relay control: Start, Stop, the watchdog timer and closing.
#include "app/StelvaneDlg.h"

namespace app {

void CStelvaneDlg::OnStart() {}
void CStelvaneDlg::OnStop() {}
void CStelvaneDlg::OnTimer(WPARAM) {}
void CStelvaneDlg::OnClose() {
    CDialog::OnClose();
}
void CStelvaneDlg::StartInput() {}
void CStelvaneDlg::StopInput() {}
void CStelvaneDlg::StartUplink(const ServerInfo&) {}

}  // namespace app
