// Manual send into the input, and the file that keeps the last text sent.
#include "app/StelvaneDlg.h"

namespace app {

void CStelvaneDlg::OnSend() {}
bool CStelvaneDlg::SaveSendText() {
    return false;
}
bool CStelvaneDlg::LoadSendText() {
    return false;
}

}  // namespace app
