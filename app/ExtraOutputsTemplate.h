#pragma once
// The layout and fixed texts of the extra outputs: the dialog's template and the main
// dialog's button that opens it.
#include "common/TextMark.h"
#include "platform/DialogTemplate.h"

namespace app {

inline constexpr const char* kExtraOutputsButtonText = TrNoop("更多输出…");
// The button's text while an extra output is refused or cannot reach its caster.
inline constexpr const char* kExtraOutputsTroubleText = TrNoop("更多输出(!)…");

// The protocol list of a row, in the order of its index.
inline constexpr const char* kProtocolNames[] = {"NTRIP 1.0", "NTRIP 2.0"};

// Both with their texts in the current language.
platform::ControlTemplate ExtraOutputsButton();
platform::DialogTemplate ExtraOutputsDialogTemplate();

}  // namespace app
