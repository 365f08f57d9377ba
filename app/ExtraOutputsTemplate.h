#pragma once
// The layout and fixed texts of the extra outputs: the dialog's template and the main
// dialog's button that opens it.
#include "platform/DialogTemplate.h"

namespace app {

inline constexpr const char* kExtraOutputsButtonText = "更多输出…";
// The button's text while an extra output is refused or cannot reach its caster.
inline constexpr const char* kExtraOutputsTroubleText = "更多输出(!)…";

// The protocol list of a row, in the order of its index.
inline constexpr const char* kProtocolNames[] = {"NTRIP 1.0", "NTRIP 2.0"};

platform::ControlTemplate ExtraOutputsButton();
const platform::DialogTemplate& ExtraOutputsDialogTemplate();

}  // namespace app
