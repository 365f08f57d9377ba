#include "controls/Static.h"

namespace platform {

bool CStatic::Accepts(ControlKind kind) const {
    return kind == ControlKind::Label || kind == ControlKind::GroupBox || kind == ControlKind::Icon;
}

void CStatic::Create(const ControlTemplate& entry, NotifySink sink) {
    m_icon = entry.icon;
    CControl::Create(entry, std::move(sink));
}

TextAlign CStatic::Alignment() const {
    if (IsOwnerDrawn()) return TextAlign::Left;
    if (GetStyle() & SS_RIGHT) return TextAlign::Right;
    if (GetStyle() & SS_CENTER) return TextAlign::Center;
    return TextAlign::Left;
}

void CStatic::DrawItem(DRAWITEMSTRUCT*) {}

}  // namespace platform
