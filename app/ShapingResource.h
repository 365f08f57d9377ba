#pragma once
// Numbers of the shaping dialog and of the buttons that open it (the range 1600-1649).
#include <cstddef>

namespace app {

// "整形…" of the connection options: one per extra output row, one for the main output.
constexpr int ShapingButtonId(std::size_t row) {
    return 1600 + static_cast<int>(row);
}
inline constexpr int IDC_SHAPING_MAIN = 1608;

inline constexpr int IDD_SHAPING = 1610;
inline constexpr int IDC_SHAPING_MESSAGES = 1611;
inline constexpr int IDC_SHAPING_POSITION = 1612;
inline constexpr int IDC_SHAPING_ANTENNA_HEIGHT = 1613;
inline constexpr int IDC_SHAPING_POSITION_EVERY = 1614;
inline constexpr int IDC_SHAPING_ANTENNA = 1615;
inline constexpr int IDC_SHAPING_SETUP_ID = 1616;
inline constexpr int IDC_SHAPING_ANTENNA_SERIAL = 1617;
inline constexpr int IDC_SHAPING_RECEIVER_TYPE = 1618;
inline constexpr int IDC_SHAPING_FIRMWARE = 1619;
inline constexpr int IDC_SHAPING_RECEIVER_SERIAL = 1620;
inline constexpr int IDC_SHAPING_SEND_1008 = 1621;
inline constexpr int IDC_SHAPING_DESCRIPTOR_EVERY = 1622;
inline constexpr int IDC_SHAPING_STATION_ID = 1623;
inline constexpr int IDC_SHAPING_MSM4 = 1624;
inline constexpr int IDC_SHAPING_DROP_OTHER = 1625;

}  // namespace app
