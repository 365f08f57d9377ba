#include "controls/ProgressCtrl.h"

#include <algorithm>

namespace platform {

void CProgressCtrl::Create(const ControlTemplate& entry, NotifySink sink) {
    m_lower = 0;
    m_upper = 100;
    m_pos = 0;
    CControl::Create(entry, std::move(sink));
}

void CProgressCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
    Changed();
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CProgressCtrl::SetPos(int pos) {
    const int previous = m_pos;
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (m_pos != previous) Changed();
    return previous;
}

}  // namespace platform
