// Manual send into the input, and the file that keeps the last text sent.
#include <cstring>
#include <string>

#include "app/StelvaneDlg.h"
#include "controls/MessageBox.h"
#include "platform/File.h"

namespace app {

using namespace platform;

namespace {

constexpr const char* kSendTextFileName = "Stelvane_SendData.dat";
// Only the start of the file is read back: the send edit is for short commands.
constexpr std::size_t kSendTextReadLimit = 4096;

}  // namespace

void CStelvaneDlg::OnSend() {
    UpdateData(TRUE);
    if (!SendToInput(m_strSendText))
        AfxMessageBox(Tr("发送数据失败，请检查！"), MB_OK | MB_ICONWARNING);
    SaveSendText();
    UpdateData(FALSE);
}

bool CStelvaneDlg::SendToInput(const std::string& text) {
    if (text.empty()) return true;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    const int length = static_cast<int>(text.size());
    switch (m_nCommType) {
        case 0:
            return !m_SerialPort.IsOpen() || m_SerialPort.WriteText(text);
        case 1:
            // A client the text cannot reach is dropped, which adds its own line.
            if (m_NetServer.IsRunning()) m_NetServer.SendBytes(bytes, length);
            return true;
        case 2:
        case 3:
            // A failed send closes the connection, which adds its own line and stops the run.
            if (m_NetClient.IsConnected()) m_NetClient.SendBytes(bytes, length);
            return true;
        default:
            return true;
    }
}

bool CStelvaneDlg::SaveSendText() {
    CFile file;
    if (!file.Open(m_strAppDir + "/" + kSendTextFileName, CFile::modeCreate | CFile::modeWrite)) {
        return false;
    }
    return file.Write(m_strSendText.data(), m_strSendText.size());
}

bool CStelvaneDlg::LoadSendText() {
    CFile file;
    if (!file.Open(m_strAppDir + "/" + kSendTextFileName, CFile::modeRead)) return false;
    std::string text(kSendTextReadLimit, '\0');
    const std::size_t count = file.Read(text.data(), text.size());
    if (file.LastError() != 0) return false;
    text.resize(::strnlen(text.data(), count));
    m_strSendText = std::move(text);
    return true;
}

}  // namespace app
