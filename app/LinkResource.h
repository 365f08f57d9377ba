#pragma once
// Numbers of the link dialog and of the buttons that open it (the range 1650-1679).
#include <cstddef>

namespace app {

// "链路…" of the connection options: one per extra output row, one for the main output.
constexpr int LinkButtonId(std::size_t row) {
    return 1650 + static_cast<int>(row);
}
inline constexpr int IDC_LINK_MAIN = 1658;

inline constexpr int IDD_LINK = 1660;
inline constexpr int IDC_LINK_WAIT_FOR_RTCM = 1661;
inline constexpr int IDC_LINK_IDLE_LOGOUT = 1662;
inline constexpr int IDC_LINK_BACKUP1 = 1663;
inline constexpr int IDC_LINK_BACKUP2 = 1664;
inline constexpr int IDC_LINK_FAILOVER_AFTER = 1665;
inline constexpr int IDC_LINK_RETURN_AFTER = 1666;

}  // namespace app
