#pragma once
// Numbers of the dialogs, controls, icon, strings and commands of the program.
#include "common/WindowMessages.h"

namespace app {

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_STELVANE_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;  // the program icon; the skin draws it
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;
inline constexpr UINT IDM_ABOUTBOX = 0x0010;

// Main dialog controls.
inline constexpr int IDC_OUTPUT_PORT = 1000;
inline constexpr int IDC_PROGRESS_OUTPUT = 1002;
inline constexpr int IDC_SEND_TEXT = 1003;
inline constexpr int IDC_UPLINK_STATUS = 1004;
inline constexpr int IDC_OUTPUT_LABEL = 1005;
inline constexpr int IDC_START = 1006;
inline constexpr int IDC_COM_PORT = 1010;
inline constexpr int IDC_COM_BAUD = 1011;
inline constexpr int IDC_NETWORK_USER = 1012;
inline constexpr int IDC_NETWORK_PASSWORD = 1013;
inline constexpr int IDC_MOUNT_POINT = 1014;
inline constexpr int IDC_NETWORK_IP = 1015;
inline constexpr int IDC_NETWORK_PORT = 1016;
inline constexpr int IDC_COMM_TYPE = 1017;
inline constexpr int IDC_STOP = 1018;
inline constexpr int IDC_RECV_LIST = 1019;
inline constexpr int IDC_OUTPUT_IP = 1020;
inline constexpr int IDC_OUTPUT_USER = 1021;
inline constexpr int IDC_HEX = 1022;
inline constexpr int IDC_DISPLAY = 1023;
inline constexpr int IDC_OUTPUT_PASSWORD = 1024;
inline constexpr int IDC_OUTPUT_MOUNTPOINT = 1025;
inline constexpr int IDC_AUTO_SAVE = 1027;
inline constexpr int IDC_RECV_LABEL = 1028;
inline constexpr int IDC_CLEAR = 1029;
inline constexpr int IDC_SEND = 1030;

// About box controls.
inline constexpr int IDC_BUILD_DATE = 1000;

// The dialog's watchdog timer.
inline constexpr WPARAM IDT_MONITOR = 1000;
inline constexpr unsigned kMonitorPeriodMs = 5000;
// The NTRIP client input's GGA sentences, counted in whole seconds while they are due.
inline constexpr WPARAM IDT_GGA = 1041;
inline constexpr unsigned kGgaTickMs = 1000;
// How late the dialog's periodic checks may run: they ride on the loop's wake-ups for data,
// so a station at 1 Hz wakes for nothing else.
inline constexpr unsigned kTickLateMs = 1000;

}  // namespace app
