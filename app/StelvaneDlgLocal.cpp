// The local outputs' run beside the casters: started and stopped with the relay, ticked once
// a second (at most a second late, on the loop's wake-ups) while any runs.
#include "app/Resource.h"
#include "app/StelvaneDlg.h"

namespace app {

void CStelvaneDlg::StartLocalOutputs() {
    m_localOutputs.SetTextSink([this](const std::string& name, const std::string& text) {
        if (m_onLocalOutputText) m_onLocalOutputText(name, text);
    });
    m_localOutputs.Start(m_extraSettings.localOutputs, m_strOutputServerMountpoint, [this] {
        return serving::FactsOf(m_streamDecoding.Monitor(), m_streamClock());
    });
    // A station without local outputs is not woken for them.
    if (m_localOutputs.Empty()) {
        KillTimer(IDT_LOCAL_OUTPUTS);
    } else {
        SetTimer(IDT_LOCAL_OUTPUTS, 1000, kTickLateMs);
    }
}

void CStelvaneDlg::StopLocalOutputs() {
    m_localOutputs.Stop();
    KillTimer(IDT_LOCAL_OUTPUTS);
}

}  // namespace app
