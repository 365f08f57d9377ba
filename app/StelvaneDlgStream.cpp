// Stream insight: the input's bytes into the stream monitor, and the window that shows it.
#include "app/StelvaneDlg.h"

namespace app {

void CStelvaneDlg::DecodeStream(const BYTE* bytes, int count) {
    if (!m_bDecodeStream || !bytes || count <= 0) return;
    m_streamDecoding.Feed({bytes, static_cast<std::size_t>(count)}, m_streamClock());
}

void CStelvaneDlg::OnStreamView() {
    if (!m_pStreamView) {
        m_pStreamView = std::make_unique<CStreamViewDlg>(
            m_streamDecoding, [this] { return m_streamClock(); }, &Loop());
    }
    m_pStreamView->Open();
}

}  // namespace app
