#include "controls/Button.h"

namespace platform {

bool CButton::Accepts(ControlKind kind) const {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::AutoCheckBox;
}

void CButton::Create(const ControlTemplate& entry, NotifySink sink) {
    m_check = BST_UNCHECKED;
    CControl::Create(entry, std::move(sink));
}

void CButton::SetCheck(int check) {
    const int value = check ? BST_CHECKED : BST_UNCHECKED;
    if (m_check == value) return;
    m_check = value;
    Changed();
}

void CButton::UserClick() {
    if (!IsWindowEnabled()) return;
    if (IsCheckBox()) SetCheck(m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    Notify(BN_CLICKED);
}

}  // namespace platform
