#pragma once
// Numbers of the extra outputs' button, dialog, controls and timer (the range 1100-1199).
#include <cstddef>

#include "common/WindowMessages.h"

namespace app {

inline constexpr int IDC_EXTRA_OUTPUTS = 1100;  // the main dialog's button "更多输出…"
inline constexpr int IDD_EXTRA_OUTPUTS = 1101;

// The main dialog's one-second tick of the extra outputs.
inline constexpr WPARAM IDT_EXTRA_OUTPUTS = 1100;
inline constexpr unsigned kExtraOutputsTickMs = 1000;
// The extra outputs dialog's refresh of its live rows.
inline constexpr WPARAM IDT_EXTRA_ROWS = 1101;

// Controls of row `row` (0..3) of the extra outputs dialog.
enum class ExtraField {
    kEnabled,
    kHost,
    kPort,
    kUser,
    kPassword,
    kMountpoint,
    kProtocol,
    kState,
    kSent,
    kDropped,
    kLastText,
};
constexpr int ExtraControlId(std::size_t row, ExtraField field) {
    return 1110 + static_cast<int>(row) * 20 + static_cast<int>(field);
}

}  // namespace app
