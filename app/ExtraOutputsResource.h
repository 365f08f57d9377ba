#pragma once
// Numbers of the connection options' button, dialog, controls and timer (the range
// 1100-1199): the extra outputs' rows and the options of the input and the main output.
#include <cstddef>

#include "common/WindowMessages.h"

namespace app {

inline constexpr int IDC_EXTRA_OUTPUTS = 1100;  // the main dialog's button "连接选项…"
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
    kTls,
};
constexpr int ExtraControlId(std::size_t row, ExtraField field) {
    return 1110 + static_cast<int>(row) * 20 + static_cast<int>(field);
}

// The options beside the rows, past the last row's numbers.
inline constexpr int IDC_OPTIONS_INPUT_VERSION = 1190;  // NTRIP client input: 1.0 or 2.0
inline constexpr int IDC_OPTIONS_INPUT_TLS = 1191;
inline constexpr int IDC_OPTIONS_MAIN_PROTOCOL = 1192;  // main output: auto, 1.0, 2.0
inline constexpr int IDC_OPTIONS_MAIN_TLS = 1193;
inline constexpr int IDC_OPTIONS_CA_FILE = 1194;
inline constexpr int IDC_OPTIONS_WEB_ENABLED = 1195;  // the web console of stelvaned
inline constexpr int IDC_OPTIONS_WEB_LISTEN = 1196;
inline constexpr int IDC_OPTIONS_WEB_USER = 1197;
inline constexpr int IDC_OPTIONS_WEB_PASSWORD = 1198;
// The station's own alerts, in the numbers the fourth row leaves free.
inline constexpr int IDC_OPTIONS_ALERT_AFTER = 1185;
inline constexpr int IDC_OPTIONS_ALERT_COMMAND = 1186;
inline constexpr int IDC_OPTIONS_ALERT_WEBHOOK = 1187;

// The input's GGA for network mount points, in the numbers the fourth row leaves free.
inline constexpr int IDC_OPTIONS_GGA_MODE = 1182;  // off, fixed position, from the stream
inline constexpr int IDC_OPTIONS_GGA_POSITION = 1183;
inline constexpr int IDC_OPTIONS_GGA_EVERY = 1184;

// The tabs, and their pages in order.
inline constexpr int IDC_OPTIONS_TABS = 1199;
enum OptionsPage : int {
    kPageOutputs,
    kPageInput,
    kPageLocal,
    kPageConsole,
    kPageRecording,
};

// The recording group (1300-1319).
inline constexpr int IDC_OPTIONS_REC_RAW = 1300;
inline constexpr int IDC_OPTIONS_REC_RAW_PERIOD = 1301;  // every hour, every day
inline constexpr int IDC_OPTIONS_REC_RINEX = 1302;
inline constexpr int IDC_OPTIONS_REC_RINEX_PERIOD = 1303;  // every day, every hour
inline constexpr int IDC_OPTIONS_REC_GZIP = 1304;
inline constexpr int IDC_OPTIONS_REC_KEEP_DAYS = 1305;
inline constexpr int IDC_OPTIONS_REC_KEEP_MB = 1306;
inline constexpr int IDC_OPTIONS_REC_DIR = 1307;
inline constexpr int IDC_OPTIONS_REC_NAME = 1308;
inline constexpr int IDC_OPTIONS_REC_STATION = 1309;
inline constexpr int IDC_OPTIONS_REC_MONUMENT = 1310;
inline constexpr int IDC_OPTIONS_REC_RECEIVER = 1311;
inline constexpr int IDC_OPTIONS_REC_COUNTRY = 1312;

}  // namespace app
