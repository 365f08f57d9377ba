/*
 * Keeps one control's state: each setter writes its field and calls Changed only when the value
 * differs, so the observer hears only real changes. Notify passes user notifications to the
 * dialog's sink with this control's id. After Detach both listeners are empty, and Changed and
 * Notify do nothing.
 */
#include "controls/Control.h"

namespace platform {

void CControl::Create(const ControlTemplate& entry, NotifySink sink) {
    m_id = entry.id;
    m_kind = entry.kind;
    m_style = entry.style;
    m_enabled = TRUE;
    m_visible = TRUE;
    m_text = entry.text;
    m_sink = std::move(sink);
    Changed();
}

void CControl::Detach() {
    m_observer = nullptr;
    m_sink = nullptr;
}

BOOL CControl::EnableWindow(BOOL enable) {
    const BOOL wasDisabled = !m_enabled;
    const BOOL now = enable ? TRUE : FALSE;
    if (m_enabled != now) {
        m_enabled = now;
        Changed();
    }
    return wasDisabled;
}

BOOL CControl::ShowWindow(int command) {
    const BOOL wasVisible = m_visible;
    // Any command other than SW_HIDE shows the control.
    const BOOL now = command == SW_HIDE ? FALSE : TRUE;
    if (m_visible != now) {
        m_visible = now;
        Changed();
    }
    return wasVisible;
}

void CControl::SetWindowText(const std::string& text) {
    if (m_text == text) return;
    m_text = text;
    Changed();
}

void CControl::Changed() const {
    if (m_observer) m_observer();
}

void CControl::Notify(int code) const {
    if (m_sink) m_sink(m_id, code);
}

}  // namespace platform
