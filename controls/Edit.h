#pragma once
// CEdit: a single-line edit, possibly masked as a password. Window thread only.
#include "controls/Control.h"

namespace platform {

class CEdit : public CControl {
  public:
    bool Accepts(ControlKind kind) const override { return kind == ControlKind::Edit; }

    bool IsPassword() const { return (GetStyle() & ES_PASSWORD) != 0; }

    // The user typed: the text changes and EN_CHANGE reaches the dialog.
    void UserSetText(const std::string& text);
};

}  // namespace platform
