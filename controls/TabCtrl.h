#pragma once
// CTabCtrl: the tabs of a dialog, one per page; the template's items are their texts. The
// dialog shows the controls of the selected page (CDialog::ShowTabPage). Window thread only.
#include <string>
#include <vector>

#include "controls/Control.h"

namespace platform {

// The user selected another tab.
inline constexpr int TCN_SELCHANGE = -551;

class CTabCtrl : public CControl {
  public:
    bool Accepts(ControlKind kind) const override { return kind == ControlKind::Tab; }
    // Takes the template's items as the tabs; the first is selected.
    void Create(const ControlTemplate& entry, NotifySink sink) override;

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<std::string>& Items() const { return m_items; }
    int GetCurSel() const { return m_curSel; }
    // Selects a tab without notifying; returns the one selected before, or -1 for a bad index.
    int SetCurSel(int index);

    // The user picked a tab: selects it, then TCN_SELCHANGE reaches the dialog (not for the
    // tab already selected, nor while disabled).
    void UserSelect(int index);

  private:
    std::vector<std::string> m_items;
    int m_curSel = -1;
};

}  // namespace platform
