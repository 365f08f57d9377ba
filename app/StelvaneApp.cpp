#include "app/StelvaneApp.h"

#include <csignal>

#include "app/DialogTexts.h"
#include "app/StelvaneDlg.h"
#include "controls/MessageBox.h"
#include "platform/Translate.h"

namespace app {

namespace {

// Sockets need no start-up here, but a peer that goes away must not end the program: a
// write to a closed connection reports an error instead of raising SIGPIPE.
bool InitSockets() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

}  // namespace

BOOL CStelvaneApp::InitInstance() {
    if (!InitSockets()) {
        platform::AfxMessageBox(platform::Tr(kSocketsInitFailedText), platform::MB_OK);
        return FALSE;
    }
    CStelvaneDlg dlg(m_loop);
    m_dialogResult = dlg.DoModal();
    return FALSE;
}

}  // namespace app
