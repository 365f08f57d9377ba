/*
 * Typed text goes through SetWindowText, then EN_CHANGE is always sent.
 */
#include "controls/Edit.h"

namespace platform {

void CEdit::UserSetText(const std::string& text) {
    SetWindowText(text);
    Notify(EN_CHANGE);
}

}  // namespace platform
