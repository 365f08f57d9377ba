// The receive list: hex and text lines, and the clear button.
#include "app/StelvaneDlg.h"

namespace app {

void CStelvaneDlg::ShowHex(const BYTE*, int) {}
void CStelvaneDlg::ShowText(const BYTE*, int) {}
void CStelvaneDlg::OnClear() {}

}  // namespace app
