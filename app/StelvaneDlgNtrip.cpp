// The NTRIP client input: its request, the source-table retrieval and cache.
#include "app/StelvaneDlg.h"

namespace app {

bool CStelvaneDlg::SendNtripClientRequest() { return false; }
void CStelvaneDlg::OnSourceTableData(const BYTE*, int) {}
void CStelvaneDlg::ForwardNtripStream(const BYTE* bytes, int count, bool) {
    ForwardToUplink(bytes, count);
}
void CStelvaneDlg::OnNtripConnectionClosed() {}
void CStelvaneDlg::LoadSourceTableCache() {}

}  // namespace app
