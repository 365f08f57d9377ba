#pragma once
// Message numbers and the parameter types shared by the channels, the uplink and the dialog.
#include <cstdint>

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using BYTE = unsigned char;
using BOOL = int;
// A window handle: a number that names a message target; 0 names none.
using HWND = std::uintptr_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_CLOSE = 0x0010;

// Input channels -> main dialog (wParam: bytes / event code, lParam: count / 1).
inline constexpr UINT WM_CHANNEL_DATA = WM_USER + 8888;  // 0x26B8
inline constexpr UINT WM_CHANNEL_EVENT = WM_USER + 9999;  // 0x2B0F
// Uplink -> main dialog: status text (wParam: const char*).
inline constexpr UINT WM_UPLINK_STATUS = WM_USER + 1111;  // 0x0857
// Uplink threads -> uplink's notification window.
inline constexpr UINT WM_UPLINK_SOCKET = 0x1588;
inline constexpr UINT WM_UPLINK_SENDFAIL = 0x1593;
// Send thread -> uplink's notification window: the queue that went above its high-water
// mark has drained below the low-water mark (wParam: socket).
inline constexpr UINT WM_UPLINK_DRAINED = 0x1594;

static_assert(WM_CHANNEL_DATA == 0x26B8);
static_assert(WM_CHANNEL_EVENT == 0x2B0F);
static_assert(WM_UPLINK_STATUS == 0x0857);

// Event codes of WM_CHANNEL_EVENT.
inline constexpr int CHANNEL_EVENT_CONNECTION_LOST = 1;
inline constexpr int CHANNEL_EVENT_USER_LEFT = 2;
inline constexpr int CHANNEL_EVENT_USER_JOINED = 3;
