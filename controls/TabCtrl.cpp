#include "controls/TabCtrl.h"

namespace platform {

void CTabCtrl::Create(const ControlTemplate& entry, NotifySink sink) {
    m_items = entry.items;
    m_curSel = m_items.empty() ? -1 : 0;
    CControl::Create(entry, std::move(sink));
}

int CTabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return -1;
    const int before = m_curSel;
    if (index != m_curSel) {
        m_curSel = index;
        Changed();
    }
    return before;
}

void CTabCtrl::UserSelect(int index) {
    if (!IsWindowEnabled() || index == m_curSel || index < 0 || index >= GetItemCount()) return;
    SetCurSel(index);
    Notify(TCN_SELCHANGE);
}

}  // namespace platform
