#pragma once
// System metrics by index, with values the skin may replace to fit its font and screen.
// Window thread only.
namespace platform {

inline constexpr int SM_CYMENUCHECK = 72;  // height of a menu check mark, in pixels

// The value of a metric; 0 for one nobody has set and that has no default.
int GetSystemMetrics(int index);
void SetSystemMetrics(int index, int value);

}  // namespace platform
