// Inbound data: every chunk of the input, the input's events and the uplink's status.
#include "app/StelvaneDlg.h"

namespace app {

LRESULT CStelvaneDlg::OnChannelData(WPARAM, LPARAM) {
    return 0;
}
LRESULT CStelvaneDlg::OnChannelEvent(WPARAM, LPARAM) {
    return 0;
}
LRESULT CStelvaneDlg::OnUplinkStatus(WPARAM, LPARAM) {
    return 0;
}
void CStelvaneDlg::WriteLog(const BYTE*, int) {}
void CStelvaneDlg::ForwardToUplink(const BYTE*, int) {}
void CStelvaneDlg::AddEventLine(const std::string&) {}

}  // namespace app
