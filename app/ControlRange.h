#pragma once

#include "controls/Control.h"
#include "controls/Dialog.h"

namespace app {

// The option dialogs opened during a run show their values but leave what the run uses alone:
// their controls, numbered firstId to lastId, are greyed.
inline void DisableControlRange(const platform::CDialog& dialog, int firstId, int lastId) {
    for (int id = firstId; id <= lastId; ++id) {
        if (platform::CControl* control = dialog.GetDlgItem(id)) control->EnableWindow(FALSE);
    }
}

}  // namespace app
