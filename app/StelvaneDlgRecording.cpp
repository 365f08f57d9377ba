// Recordings beside the receive log: raw and RINEX files as the extra settings ask, their
// red lines in the receive list and their warning in a box.
#include "app/StelvaneDlg.h"
#include "controls/MessageBox.h"

namespace app {

using namespace platform;

void CStelvaneDlg::StartRecordings() {
    m_recordings.m_onEventLine = [this](const std::string& text) { AddEventLine(text); };
    m_recordings.m_onWarning = [](const std::string& text) {
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    };
    m_recordings.m_onClosed = [this](const recording::ClosedFile& file) {
        if (m_onRecordingClosed) m_onRecordingClosed(file);
    };
    m_recordings.Start(m_extraSettings.recording, m_strAppDir, m_strOutputServerMountpoint);
}

}  // namespace app
