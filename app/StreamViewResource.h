#pragma once
// Numbers of the stream view: its button on the main dialog, its dialog, controls and timer.
#include "common/WindowMessages.h"

namespace app {

inline constexpr int IDC_STREAM_VIEW = 1200;  // "数据流…" on the main dialog
inline constexpr int IDD_STREAM_VIEW = 1201;

inline constexpr int IDC_STREAM_STATION = 1210;
inline constexpr int IDC_STREAM_MESSAGES = 1211;
inline constexpr int IDC_STREAM_SATELLITES = 1212;
inline constexpr int IDC_STREAM_HEALTH = 1213;
inline constexpr int IDC_STREAM_PLOT = 1214;
inline constexpr int IDC_STREAM_PLOT_SCALE = 1215;

inline constexpr WPARAM IDT_STREAM_REFRESH = 1200;
inline constexpr unsigned kStreamRefreshMs = 1000;

}  // namespace app
