#pragma once
// CButton: a push button or an auto check box. Window thread only.
#include "controls/Control.h"

namespace platform {

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

class CButton : public CControl {
  public:
    bool Accepts(ControlKind kind) const override;
    void Create(const ControlTemplate& entry, NotifySink sink) override;

    bool IsCheckBox() const { return Kind() == ControlKind::AutoCheckBox; }
    int GetCheck() const { return m_check; }
    void SetCheck(int check);

    // The user clicked: a check box toggles first; then BN_CLICKED reaches the dialog.
    // Ignored while the button is disabled.
    void UserClick();

  private:
    int m_check = BST_UNCHECKED;
};

}  // namespace platform
