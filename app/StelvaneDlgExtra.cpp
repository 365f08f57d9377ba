// The connection options and the extra outputs: their settings file, the extra outputs' run
// beside the main output, the button that opens the options and shows when an extra output is
// in trouble.
#include <string>

#include "app/ExtraOutputsDlg.h"
#include "app/ExtraOutputsResource.h"
#include "app/ExtraOutputsTemplate.h"
#include "app/Resource.h"
#include "app/StelvaneDlg.h"
#include "controls/MessageBox.h"
#include "platform/Text.h"
#include "settings/PasswordHash.h"
#include "settings/UnreadableFile.h"

namespace app {

using namespace platform;

void CStelvaneDlg::LoadExtraSettings() {
    const std::string path = m_strAppDir + "/" + settings::kExtraSettingsFileName;
    switch (settings::LoadExtraSettingsFile(path, m_extraSettings)) {
        case settings::ExtraLoadResult::kLoaded:
        case settings::ExtraLoadResult::kMissing:
            return;
        case settings::ExtraLoadResult::kUnreadable:
            break;
    }
    // The file stays for the user to look at; the next save must not overwrite it unseen.
    const std::string aside = settings::SetAsideUnreadableFile(path);
    m_extraSettings = {};
    if (aside.empty()) {
        AfxMessageBox(std::string(Tr("读取设置文件失败，请检查！")) + "\n" + path,
                      MB_OK | MB_ICONWARNING);
        return;
    }
    AfxMessageBox(Format(Tr("读取设置文件失败，已将其改名为%s，请检查！"), aside.c_str()),
                  MB_OK | MB_ICONWARNING);
}

void CStelvaneDlg::SaveExtraSettings() {
    const std::string path = m_strAppDir + "/" + settings::kExtraSettingsFileName;
    // The console's password is held hashed from the first save on: a hash takes a moment
    // and much memory, which the later saves (one at every Start) then do without.
    if (auto hashed = settings::HashPassword(m_extraSettings.web.strPassword)) {
        m_extraSettings.web.strPassword = std::move(*hashed);
    }
    if (!settings::SaveExtraSettingsFile(path, m_extraSettings)) {
        AfxMessageBox(std::string(Tr("保存设置文件失败，请检查！")) + "\n" + path);
    }
}

void CStelvaneDlg::StartExtraOutputs() {
    m_mainShaping.Configure(m_extraSettings.mainShaping);
    m_extraOutputs.Stop();
    m_extraOutputs.m_lastFrame = [this] { return StreamMonitor().LastFrame(); };
    m_extraOutputs.Configure(m_extraSettings.outputs, m_extraSettings.strCaFile);
    m_extraOutputs.SetTextSink([this](const uplink::ExtraUplink& output, const std::string& text) {
        if (m_onExtraOutputText) m_onExtraOutputText(output.Name(), text);
    });
    m_extraOutputs.Start();
    // The tick serves existing outputs only: a station without any is not woken for it.
    if (m_extraOutputs.Empty()) {
        KillTimer(IDT_EXTRA_OUTPUTS);
    } else {
        SetTimer(IDT_EXTRA_OUTPUTS, kExtraOutputsTickMs, kTickLateMs);
    }
    UpdateExtraOutputsMark();
}

void CStelvaneDlg::OnExtraOutputsTick() {
    m_extraOutputs.OnTick();
    UpdateExtraOutputsMark();
}

void CStelvaneDlg::UpdateExtraOutputsMark() {
    CControl* button = GetDlgItem(IDC_EXTRA_OUTPUTS);
    if (!button) return;
    const char* text =
        Tr(m_extraOutputs.AnyInTrouble() ? kExtraOutputsTroubleText : kExtraOutputsButtonText);
    if (button->GetWindowText() != text) button->SetWindowText(text);
}

void CStelvaneDlg::OnExtraOutputsClicked() {
    const bool running = m_bUplinkEnabled != 0;
    CExtraOutputsDlg dlg(m_extraSettings, &m_extraOutputs, running, &Loop());
    dlg.ShowClientsOf(&m_localOutputs);
    if (dlg.DoModal() != IDOK || running) return;
    m_extraSettings = dlg.Values();
    SaveExtraSettings();
}

}  // namespace app
