/*
 * Runs the options dialog for the extra, local and main outputs, the input's NTRIP and GGA, the
 * web console, the alerts and the recording. The constructor copies the stored settings into
 * fields and rows and binds the per-row buttons, and DoDataExchange moves those fields to and from
 * the controls. OnOK checks the GGA, local and alert fields before closing, and Values merges the
 * edited fields back into a copy of the stored settings, so options without a field survive. While
 * a run is going the fields are disabled and OK returns IDCANCEL. A one-second timer keeps each
 * row's live status labels current.
 */
#include "app/ExtraOutputsDlg.h"

#include <algorithm>
#include <ctime>

#include "alerts/CommandWords.h"
#include "app/ExtraOutputsResource.h"
#include "app/ExtraOutputsTemplate.h"
#include "app/GgaSentence.h"
#include "app/LinkDlg.h"
#include "app/LinkResource.h"
#include "app/LocalOutputs.h"
#include "app/LocalOutputsResource.h"
#include "app/ShapingDlg.h"
#include "app/ShapingResource.h"
#include "common/TextMark.h"
#include "controls/ComboBox.h"
#include "controls/MessageBox.h"
#include "platform/HostPort.h"
#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

using platform::CDataExchange;
using platform::Format;
using platform::Tr;
using State = uplink::ExtraUplink::State;
using Failure = uplink::ExtraUplink::Failure;

namespace {

// Local wall-clock time as HH:MM:SS; localtime_r writes into the caller's own tm.
std::string ClockText(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    return platform::Format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

// The password is not trimmed, so a password made only of spaces still makes the row count as
// filled. This matches Outputs, which stores the password untrimmed.
bool IsEmptyRow(const CExtraOutputsDlg::Row& row) {
    return platform::Trim(row.strHost).empty() && platform::Trim(row.strMountpoint).empty() &&
           platform::Trim(row.strUser).empty() && row.strPassword.empty();
}

// The main output's stored protocol names, in the order of kMainProtocolNames.
constexpr const char* kMainProtocolValues[] = {"auto", "ntrip1", "ntrip2"};

// An unknown or empty stored name shows as index 0, auto.
int MainProtocolIndex(const std::string& stored) {
    for (int i = 0; i < 3; ++i) {
        if (stored == kMainProtocolValues[i]) return i;
    }
    return 0;
}

// A number typed into a field, or `fallback` when it is none or outside low..high.
int TypedNumber(const std::string& text, int fallback, int low, int high) {
    const std::string t = platform::Trim(text);
    // Digits only, and at most nine of them, so AtoI cannot overflow an int. With a range of
    // 1..3600, " 12 " gives 12, while "0", "-5" and "1e3" all give the fallback.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) {
        return fallback;
    }
    const int n = platform::AtoI(t);
    return n >= low && n <= high ? n : fallback;
}

CExtraOutputsDlg::RecordingFields FieldsOf(const settings::RecordingSettings& r) {
    CExtraOutputsDlg::RecordingFields f;
    f.bRaw = r.bRaw ? 1 : 0;
    // The two period combos list their choices in opposite orders: index 1 means day for raw files
    // but hour for RINEX. Any other stored text shows as index 0.
    f.nRawPeriod = r.strPeriod == "day" ? 1 : 0;
    f.bRinex = r.bRinex ? 1 : 0;
    f.nRinexPeriod = r.strRinexPeriod == "hour" ? 1 : 0;
    f.bGzip = r.bGzip ? 1 : 0;
    f.strKeepDays = std::to_string(r.nKeepDays);
    f.strKeepMB = std::to_string(r.nKeepMB);
    f.strDir = r.strDir;
    f.strName = r.strName;
    f.strStation = r.strStation;
    f.strMonument = std::to_string(r.nMonument);
    f.strReceiver = std::to_string(r.nReceiver);
    f.strCountry = r.strCountry;
    return f;
}

// The fields as stored; a number that is none keeps the stored one.
settings::RecordingSettings RecordingOf(const CExtraOutputsDlg::RecordingFields& f,
                                        settings::RecordingSettings r) {
    r.bRaw = f.bRaw ? 1 : 0;
    r.strPeriod = f.nRawPeriod == 1 ? "day" : "hour";
    r.bRinex = f.bRinex ? 1 : 0;
    r.strRinexPeriod = f.nRinexPeriod == 1 ? "hour" : "day";
    r.bGzip = f.bGzip ? 1 : 0;
    // Each number must also fall in its range, or the stored value stays: a keep-days of 40000 is
    // above 36600 and keeps the old count.
    r.nKeepDays = TypedNumber(f.strKeepDays, r.nKeepDays, 0, 36600);
    r.nKeepMB = TypedNumber(f.strKeepMB, r.nKeepMB, 0, 100000000);
    r.strDir = platform::Trim(f.strDir);
    r.strName = platform::Trim(f.strName);
    r.strStation = platform::Trim(f.strStation);
    r.nMonument = TypedNumber(f.strMonument, r.nMonument, 0, 9);
    r.nReceiver = TypedNumber(f.strReceiver, r.nReceiver, 0, 9);
    r.strCountry = platform::Trim(f.strCountry);
    return r;
}

// The stored GGA modes and local output kinds, in the order of their lists.
constexpr const char* kGgaModeValues[] = {"off", "fixed", "stream"};
constexpr const char* kLocalKindValues[] = {"ntrip", "tcp", "udp", "serial"};

// An unknown stored value maps to the first entry, so off for GGA and ntrip for a local kind.
template <std::size_t N>
int IndexOf(const char* const (&values)[N], const std::string& stored) {
    for (std::size_t i = 0; i < N; ++i) {
        if (stored == values[i]) return static_cast<int>(i);
    }
    return 0;
}

bool IsEmptyLocalRow(const CExtraOutputsDlg::LocalRow& row) {
    // The baud and max-clients fields are not examined, so a row holding only those, disabled and
    // without a password, counts as empty and is not saved.
    for (const std::string* text :
         {&row.strListen, &row.strTarget, &row.strMountpoint, &row.strIdentifier, &row.strCountry,
          &row.strUser, &row.strCertFile, &row.strKeyFile}) {
        if (!platform::Trim(*text).empty()) return false;
    }
    return !row.bEnabled && row.strPassword.empty();
}

CExtraOutputsDlg::LocalRow LocalRowOf(const settings::LocalOutputSettings& o) {
    CExtraOutputsDlg::LocalRow row;
    row.bEnabled = o.bEnabled ? 1 : 0;
    row.nKind = IndexOf(kLocalKindValues, o.strKind);
    row.strListen = o.strListen;
    row.strTarget = o.strTarget;
    row.strBaud = std::to_string(o.nBaud);
    row.strMountpoint = o.strMountpoint;
    row.strIdentifier = o.strIdentifier;
    row.strCountry = o.strCountry;
    row.strUser = o.strUser;
    row.strPassword = o.strPassword;
    row.strMaxClients = std::to_string(o.nMaxClients);
    row.bTls = o.bTls ? 1 : 0;
    row.strCertFile = o.strCertFile;
    row.strKeyFile = o.strKeyFile;
    row.shaping = o.shaping;
    return row;
}

// The fields a kind uses; the others stay as stored and are disabled.
std::vector<LocalField> FieldsOfKind(int kind) {
    // The indices follow kLocalKindValues; anything past 2, including -1 from a combo with no
    // selection, gets the serial fields.
    switch (kind) {
        case 0:  // the built-in caster
            return {LocalField::kListen,     LocalField::kMountpoint, LocalField::kIdentifier,
                    LocalField::kCountry,    LocalField::kUser,       LocalField::kPassword,
                    LocalField::kMaxClients, LocalField::kTls,        LocalField::kCertFile,
                    LocalField::kKeyFile};
        case 1:  // a TCP server
            return {LocalField::kListen, LocalField::kMaxClients};
        case 2:  // UDP
            return {LocalField::kTarget};
        default:  // a serial radio
            return {LocalField::kTarget, LocalField::kBaud};
    }
}

// The name LocalOutputs gives the output of a row, up to the caster's mount point, which
// defaults to the main output's: so only its end is compared.
bool IsOutputOf(const std::string& name, const CExtraOutputsDlg::LocalRow& row) {
    switch (row.nKind) {
        case 0:
            return name.ends_with("@" + platform::Trim(row.strListen));
        case 1:
            return name == platform::Trim(row.strListen);
        case 2:
            return name == "udp@" + platform::Trim(row.strTarget);
        default:
            return name == "serial@" + platform::Trim(row.strTarget);
    }
}

// Labels that name a local output's field when it cannot be used.
constexpr const char* kListenLabel = TrNoop("监听");
constexpr const char* kTargetLabel = TrNoop("目标");
constexpr const char* kBaudLabel = TrNoop("波特率");
constexpr const char* kMaxClientsLabel = TrNoop("最多客户端");
constexpr const char* kCertLabel = TrNoop("证书");
constexpr const char* kKeyLabel = TrNoop("密钥");

// The label of the first field of a local output that cannot be used, or null.
const char* LocalRowProblem(const CExtraOutputsDlg::LocalRow& row) {
    // A usable address parses as HOST:PORT with both a host and a port present.
    const auto address = [](const std::string& text) {
        const auto parsed = platform::ParseHostPort(platform::Trim(text));
        return parsed && parsed->port && !parsed->host.empty();
    };
    const bool network = row.nKind == 0 || row.nKind == 1;
    if (network && !address(row.strListen)) return kListenLabel;
    if (row.nKind == 2 && !address(row.strTarget)) return kTargetLabel;
    if (row.nKind == 3 && platform::Trim(row.strTarget).empty()) return kTargetLabel;
    // Baud (1..4000000) and max clients (1..10000) are checked for every kind, not only for the
    // kinds that use them.
    if (TypedNumber(row.strBaud, 0, 1, 4000000) == 0) return kBaudLabel;
    if (TypedNumber(row.strMaxClients, 0, 1, 10000) == 0) return kMaxClientsLabel;
    if (row.nKind == 0 && row.bTls) {
        if (platform::Trim(row.strCertFile).empty()) return kCertLabel;
        if (platform::Trim(row.strKeyFile).empty()) return kKeyLabel;
    }
    return nullptr;
}

// The recording tab's controls, enabled and disabled as one group.
constexpr int kRecordingIds[] = {
    IDC_OPTIONS_REC_RAW,          IDC_OPTIONS_REC_RAW_PERIOD, IDC_OPTIONS_REC_RINEX,
    IDC_OPTIONS_REC_RINEX_PERIOD, IDC_OPTIONS_REC_GZIP,       IDC_OPTIONS_REC_KEEP_DAYS,
    IDC_OPTIONS_REC_KEEP_MB,      IDC_OPTIONS_REC_DIR,        IDC_OPTIONS_REC_NAME,
    IDC_OPTIONS_REC_STATION,      IDC_OPTIONS_REC_MONUMENT,   IDC_OPTIONS_REC_RECEIVER,
    IDC_OPTIONS_REC_COUNTRY};

}  // namespace

// The round trip through to_string accepts only a plain decimal: "007", "+5" and "5s" all fail, as
// do 0 and anything above kMaxAfterSeconds.
std::optional<int> AlertSeconds(const std::string& text) {
    const std::string trimmed = platform::Trim(text);
    const int seconds = platform::AtoI(trimmed);
    if (trimmed.empty() || std::to_string(seconds) != trimmed || seconds < 1 ||
        seconds > settings::AlertSettings::kMaxAfterSeconds) {
        return std::nullopt;
    }
    return seconds;
}

std::string ExtraStateText(const uplink::ExtraUplink::Status& status,
                           std::chrono::system_clock::time_point now) {
    switch (status.state) {
        case State::kStopped:
            return Tr("状态: 未运行");
        case State::kAwaitingData:
            return Tr("状态: 等待输入数据");
        case State::kConnecting:
            return Tr("状态: 正在连接");
        case State::kLoggingIn:
            return Tr("状态: 正在登录");
        case State::kConnected:
            return Tr("状态: 已连接");
        case State::kWaiting: {
            // Adding 999 ms rounds the shown time up to a whole second: at 10:00:00.2 with a 4.5 s
            // wait, the end time is 10:00:04.7, and the label reads 10:00:05.
            const std::string until =
                ClockText(now + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    status.retryIn + std::chrono::milliseconds(999)));
            switch (status.lastFailure) {
                case Failure::kRefused:
                    return Format(Tr("状态: 被拒绝，等待至%s"), until.c_str());
                case Failure::kUnreachable:
                    return Format(Tr("状态: 连接失败，等待至%s"), until.c_str());
                default:
                    return Format(Tr("状态: 等待至%s"), until.c_str());
            }
        }
    }
    // Reached only for a state outside the enumerators handled above; such a state shows an empty
    // label.
    return {};
}

CExtraOutputsDlg::CExtraOutputsDlg(settings::ExtraSettings values, const ExtraOutputs* live,
                                   bool running, platform::EventLoop* loop)
    : CDialog(ExtraOutputsDialogTemplate(), loop),
      m_stored(std::move(values)),
      m_live(live),
      m_running(running) {
    // Only a stored version of 2 selects index 1; every other version shows as index 0.
    m_nInputVersion = m_stored.nInputNtripVersion == 2 ? 1 : 0;
    m_bInputTls = m_stored.bInputTls ? 1 : 0;
    m_nGgaMode = IndexOf(kGgaModeValues, m_stored.strGga);
    m_strGgaPosition = m_stored.strGgaPosition;
    m_strGgaEvery = std::to_string(m_stored.nGgaEvery);
    m_nMainProtocol = MainProtocolIndex(m_stored.strMainProtocol);
    m_bMainTls = m_stored.bMainTls ? 1 : 0;
    m_strCaFile = m_stored.strCaFile;
    m_bWebEnabled = m_stored.web.bEnabled ? 1 : 0;
    m_strWebListen = m_stored.web.strListen;
    m_strWebUser = m_stored.web.strUser;
    m_strAlertAfter = std::to_string(m_stored.alerts.nAfterSeconds);
    m_strAlertCommand = m_stored.alerts.strCommand;
    m_strAlertWebhook = m_stored.alerts.strWebhook;
    m_recording = FieldsOf(m_stored.recording);
    const std::vector<settings::ExtraOutputSettings>& outputs = m_stored.outputs;
    for (std::size_t i = 0; i < kRows && i < outputs.size(); ++i) {
        const settings::ExtraOutputSettings& o = outputs[i];
        // The whole stored output becomes the row's link, so the link dialog starts from its
        // backup and corrections options.
        m_rows[i] = {o.bEnabled,
                     o.strHost,
                     o.strPort,
                     o.strUser,
                     o.strPassword,
                     o.strMountpoint,
                     o.strProtocol == "ntrip2" ? 1 : 0,
                     o.bTls,
                     o.shaping,
                     o};
    }
    for (std::size_t i = 0; i < kLocalRows && i < m_stored.localOutputs.size(); ++i) {
        m_localRows[i] = LocalRowOf(m_stored.localOutputs[i]);
    }
    m_mainShaping = m_stored.mainShaping;
    m_mainLink = m_stored.mainLink;
    for (std::size_t i = 0; i < kRows; ++i) {
        // Each handler captures the row index and reads m_rows[i] when clicked, so it edits
        // whatever the row holds at that time.
        OnBnClicked(ShapingButtonId(i), [this, i] { EditShaping(m_rows[i].shaping); });
        OnBnClicked(LinkButtonId(i), [this, i] { EditLink(m_rows[i].link); });
    }
    for (std::size_t i = 0; i < kLocalRows; ++i) {
        OnBnClicked(LocalControlId(i, LocalField::kShaping),
                    [this, i] { EditShaping(m_localRows[i].shaping); });
        // Changing a local row's kind re-enables its fields at once, before any data exchange has
        // run.
        OnCbnSelchange(LocalControlId(i, LocalField::kKind), [this, i] { EnableLocalRow(i); });
    }
    OnBnClicked(IDC_SHAPING_MAIN, [this] { EditShaping(m_mainShaping); });
    OnBnClicked(IDC_LINK_MAIN, [this] { EditLink(m_mainLink); });
    // Only IDT_EXTRA_ROWS drives the refresh; other timer ids are ignored.
    OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
        if (id == IDT_EXTRA_ROWS) RefreshRows();
        return LRESULT{0};
    });
}

std::vector<settings::ExtraOutputSettings> CExtraOutputsDlg::Outputs() const {
    std::vector<settings::ExtraOutputSettings> outputs;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        // Empty rows are dropped, so the rows after them move up in the saved list, while row i
        // still starts from stored output i.
        if (IsEmptyRow(row)) continue;
        // Options of the file that have no field here (backups, corrections) stay as stored.
        settings::ExtraOutputSettings o =
            i < m_stored.outputs.size() ? m_stored.outputs[i] : settings::ExtraOutputSettings{};
        o.bEnabled = row.bEnabled ? 1 : 0;
        o.strHost = platform::Trim(row.strHost);
        o.strPort = platform::Trim(row.strPort);
        o.strUser = platform::Trim(row.strUser);
        o.strPassword = row.strPassword;
        o.strMountpoint = platform::Trim(row.strMountpoint);
        o.strProtocol = row.nProtocol == 1 ? "ntrip2" : "ntrip1";
        o.bTls = row.bTls;
        o.shaping = row.shaping;
        // The row's link fields overwrite the stored ones, so what the link dialog left in the row
        // is what gets saved.
        o.bWaitForRtcm = row.link.bWaitForRtcm;
        o.nIdleLogout = row.link.nIdleLogout;
        o.strBackup1 = row.link.strBackup1;
        o.strBackup2 = row.link.strBackup2;
        o.nFailoverAfter = row.link.nFailoverAfter;
        o.nReturnAfter = row.link.nReturnAfter;
        outputs.push_back(std::move(o));
    }
    return outputs;
}

std::vector<settings::LocalOutputSettings> CExtraOutputsDlg::LocalOutputRows() const {
    std::vector<settings::LocalOutputSettings> outputs;
    for (std::size_t i = 0; i < m_localRows.size(); ++i) {
        const LocalRow& row = m_localRows[i];
        if (IsEmptyLocalRow(row)) continue;
        // Options of the file that have no field here stay as stored.
        settings::LocalOutputSettings o = i < m_stored.localOutputs.size()
                                              ? m_stored.localOutputs[i]
                                              : settings::LocalOutputSettings{};
        o.bEnabled = row.bEnabled ? 1 : 0;
        // An out-of-range kind, such as -1 from a combo with no selection, is stored as "ntrip".
        o.strKind = kLocalKindValues[row.nKind >= 0 && row.nKind < 4 ? row.nKind : 0];
        o.strListen = platform::Trim(row.strListen);
        o.strTarget = platform::Trim(row.strTarget);
        // A baud or client limit that is not a number in range keeps the stored value.
        o.nBaud = TypedNumber(row.strBaud, o.nBaud, 1, 4000000);
        o.strMountpoint = platform::Trim(row.strMountpoint);
        o.strIdentifier = platform::Trim(row.strIdentifier);
        o.strCountry = platform::Trim(row.strCountry);
        o.strUser = platform::Trim(row.strUser);
        o.strPassword = row.strPassword;
        o.nMaxClients = TypedNumber(row.strMaxClients, o.nMaxClients, 1, 10000);
        o.bTls = row.bTls ? 1 : 0;
        o.strCertFile = platform::Trim(row.strCertFile);
        o.strKeyFile = platform::Trim(row.strKeyFile);
        o.shaping = row.shaping;
        outputs.push_back(std::move(o));
    }
    return outputs;
}

settings::ExtraSettings CExtraOutputsDlg::Values() const {
    // Starting from the stored settings keeps every option that has no field in the dialog.
    settings::ExtraSettings values = m_stored;
    values.nInputNtripVersion = m_nInputVersion == 1 ? 2 : 1;
    values.bInputTls = m_bInputTls ? 1 : 0;
    values.strGga = kGgaModeValues[m_nGgaMode >= 0 && m_nGgaMode < 3 ? m_nGgaMode : 0];
    values.strGgaPosition = platform::Trim(m_strGgaPosition);
    values.nGgaEvery = TypedNumber(m_strGgaEvery, values.nGgaEvery, 1, 3600);
    values.strMainProtocol =
        kMainProtocolValues[m_nMainProtocol >= 0 && m_nMainProtocol < 3 ? m_nMainProtocol : 0];
    values.bMainTls = m_bMainTls ? 1 : 0;
    values.mainShaping = m_mainShaping;
    values.mainLink = m_mainLink;
    values.localOutputs = LocalOutputRows();
    values.strCaFile = platform::Trim(m_strCaFile);
    values.outputs = Outputs();
    values.web.bEnabled = m_bWebEnabled ? 1 : 0;
    values.web.strListen = platform::Trim(m_strWebListen);
    values.web.strUser = platform::Trim(m_strWebUser);
    // Typed in the clear; the save keeps only its hash.
    if (!m_strWebPassword.empty()) values.web.strPassword = m_strWebPassword;
    // An empty web password field leaves the stored password in place. An alert delay that
    // AlertSeconds rejects likewise keeps the stored delay.
    if (const auto after = AlertSeconds(m_strAlertAfter)) values.alerts.nAfterSeconds = *after;
    values.alerts.strCommand = platform::Trim(m_strAlertCommand);
    values.alerts.strWebhook = platform::Trim(m_strAlertWebhook);
    values.recording = RecordingOf(m_recording, m_stored.recording);
    return values;
}

void CExtraOutputsDlg::DoDataExchange(CDataExchange* pDX) {
    // The same pass runs in both directions, as pDX says: from the controls into the fields, or
    // from the fields into the controls.
    CDialog::DoDataExchange(pDX);
    for (std::size_t i = 0; i < kRows; ++i) {
        Row& row = m_rows[i];
        platform::DDX_Check(pDX, ExtraControlId(i, ExtraField::kEnabled), row.bEnabled);
        platform::DDX_Text(pDX, ExtraControlId(i, ExtraField::kHost), row.strHost);
        platform::DDX_Text(pDX, ExtraControlId(i, ExtraField::kPort), row.strPort);
        platform::DDX_Text(pDX, ExtraControlId(i, ExtraField::kUser), row.strUser);
        platform::DDX_Text(pDX, ExtraControlId(i, ExtraField::kPassword), row.strPassword);
        platform::DDX_Text(pDX, ExtraControlId(i, ExtraField::kMountpoint), row.strMountpoint);
        platform::DDX_CBIndex(pDX, ExtraControlId(i, ExtraField::kProtocol), row.nProtocol);
        platform::DDX_Check(pDX, ExtraControlId(i, ExtraField::kTls), row.bTls);
    }
    platform::DDX_CBIndex(pDX, IDC_OPTIONS_INPUT_VERSION, m_nInputVersion);
    platform::DDX_Check(pDX, IDC_OPTIONS_INPUT_TLS, m_bInputTls);
    platform::DDX_CBIndex(pDX, IDC_OPTIONS_GGA_MODE, m_nGgaMode);
    platform::DDX_Text(pDX, IDC_OPTIONS_GGA_POSITION, m_strGgaPosition);
    platform::DDX_Text(pDX, IDC_OPTIONS_GGA_EVERY, m_strGgaEvery);
    for (std::size_t i = 0; i < kLocalRows; ++i) {
        LocalRow& row = m_localRows[i];
        const auto id = [i](LocalField field) { return LocalControlId(i, field); };
        platform::DDX_Check(pDX, id(LocalField::kEnabled), row.bEnabled);
        platform::DDX_CBIndex(pDX, id(LocalField::kKind), row.nKind);
        platform::DDX_Text(pDX, id(LocalField::kListen), row.strListen);
        platform::DDX_Text(pDX, id(LocalField::kTarget), row.strTarget);
        platform::DDX_Text(pDX, id(LocalField::kBaud), row.strBaud);
        platform::DDX_Text(pDX, id(LocalField::kMountpoint), row.strMountpoint);
        platform::DDX_Text(pDX, id(LocalField::kIdentifier), row.strIdentifier);
        platform::DDX_Text(pDX, id(LocalField::kCountry), row.strCountry);
        platform::DDX_Text(pDX, id(LocalField::kUser), row.strUser);
        platform::DDX_Text(pDX, id(LocalField::kPassword), row.strPassword);
        platform::DDX_Text(pDX, id(LocalField::kMaxClients), row.strMaxClients);
        platform::DDX_Check(pDX, id(LocalField::kTls), row.bTls);
        platform::DDX_Text(pDX, id(LocalField::kCertFile), row.strCertFile);
        platform::DDX_Text(pDX, id(LocalField::kKeyFile), row.strKeyFile);
    }
    platform::DDX_CBIndex(pDX, IDC_OPTIONS_MAIN_PROTOCOL, m_nMainProtocol);
    platform::DDX_Check(pDX, IDC_OPTIONS_MAIN_TLS, m_bMainTls);
    platform::DDX_Text(pDX, IDC_OPTIONS_CA_FILE, m_strCaFile);
    platform::DDX_Check(pDX, IDC_OPTIONS_WEB_ENABLED, m_bWebEnabled);
    platform::DDX_Text(pDX, IDC_OPTIONS_WEB_LISTEN, m_strWebListen);
    platform::DDX_Text(pDX, IDC_OPTIONS_WEB_USER, m_strWebUser);
    platform::DDX_Text(pDX, IDC_OPTIONS_WEB_PASSWORD, m_strWebPassword);
    platform::DDX_Text(pDX, IDC_OPTIONS_ALERT_AFTER, m_strAlertAfter);
    platform::DDX_Text(pDX, IDC_OPTIONS_ALERT_COMMAND, m_strAlertCommand);
    platform::DDX_Text(pDX, IDC_OPTIONS_ALERT_WEBHOOK, m_strAlertWebhook);
    RecordingFields& r = m_recording;
    platform::DDX_Check(pDX, IDC_OPTIONS_REC_RAW, r.bRaw);
    platform::DDX_CBIndex(pDX, IDC_OPTIONS_REC_RAW_PERIOD, r.nRawPeriod);
    platform::DDX_Check(pDX, IDC_OPTIONS_REC_RINEX, r.bRinex);
    platform::DDX_CBIndex(pDX, IDC_OPTIONS_REC_RINEX_PERIOD, r.nRinexPeriod);
    platform::DDX_Check(pDX, IDC_OPTIONS_REC_GZIP, r.bGzip);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_KEEP_DAYS, r.strKeepDays);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_KEEP_MB, r.strKeepMB);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_DIR, r.strDir);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_NAME, r.strName);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_STATION, r.strStation);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_MONUMENT, r.strMonument);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_RECEIVER, r.strReceiver);
    platform::DDX_Text(pDX, IDC_OPTIONS_REC_COUNTRY, r.strCountry);
}

BOOL CExtraOutputsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // As the main output's fields: what a run uses cannot change under it.
    const auto enable = [this](int id) {
        if (platform::CControl* control = GetDlgItem(id)) {
            control->EnableWindow(m_running ? FALSE : TRUE);
        }
    };
    // Only the address, login, protocol and TLS controls of each extra row follow the run; their
    // shaping and link buttons stay enabled, and the dialogs those buttons open are told of the
    // run.
    for (std::size_t i = 0; i < kRows; ++i) {
        for (ExtraField field : {ExtraField::kEnabled, ExtraField::kHost, ExtraField::kPort,
                                 ExtraField::kUser, ExtraField::kPassword, ExtraField::kMountpoint,
                                 ExtraField::kProtocol, ExtraField::kTls}) {
            enable(ExtraControlId(i, field));
        }
    }
    for (int id : {IDC_OPTIONS_INPUT_VERSION, IDC_OPTIONS_INPUT_TLS, IDC_OPTIONS_GGA_MODE,
                   IDC_OPTIONS_GGA_POSITION, IDC_OPTIONS_GGA_EVERY, IDC_OPTIONS_MAIN_PROTOCOL,
                   IDC_OPTIONS_MAIN_TLS, IDC_OPTIONS_CA_FILE, IDC_OPTIONS_WEB_ENABLED,
                   IDC_OPTIONS_WEB_LISTEN, IDC_OPTIONS_WEB_USER, IDC_OPTIONS_WEB_PASSWORD,
                   IDC_OPTIONS_ALERT_AFTER, IDC_OPTIONS_ALERT_COMMAND, IDC_OPTIONS_ALERT_WEBHOOK}) {
        enable(id);
    }
    for (int id : kRecordingIds) enable(id);
    for (std::size_t i = 0; i < kLocalRows; ++i) {
        enable(LocalControlId(i, LocalField::kEnabled));
        enable(LocalControlId(i, LocalField::kKind));
        // The remaining local fields depend on both the run and the row's kind.
        EnableLocalRow(i);
    }
    // Filled once now, so the labels are not blank during the timer's first second.
    RefreshRows();
    SetTimer(IDT_EXTRA_ROWS, 1000);
    return TRUE;
}

void CExtraOutputsDlg::OnDestroy() {
    // The timer is stopped while the window still exists.
    KillTimer(IDT_EXTRA_ROWS);
    CDialog::OnDestroy();
}

void CExtraOutputsDlg::OnOK() {
    if (m_running) {
        // UpdateData is skipped as well, so the fields keep the values the dialog opened with.
        EndDialog(platform::IDCANCEL);  // nothing could be edited: nothing to take
        return;
    }
    // Reads every control into the fields first, because the checks below read only the fields.
    UpdateData(TRUE);
    // The first field that cannot be used is named, on its tab; the dialog stays open for
    // it to be corrected.
    const std::pair<int, std::string> problems[] = {{kPageInput, GgaFieldsProblem()},
                                                    {kPageLocal, LocalFieldsProblem()},
                                                    {kPageConsole, AlertFieldsProblem()}};
    // The checks run in the order input, local outputs, console; a later page's problem shows only
    // after the earlier ones are gone.
    for (const auto& [page, problem] : problems) {
        if (problem.empty()) continue;
        ShowTabPage(page);
        platform::AfxMessageBox(problem);
        return;
    }
    CDialog::OnOK();
}

std::string CExtraOutputsDlg::GgaFieldsProblem() const {
    // The interval is checked in every GGA mode, off included.
    if (TypedNumber(m_strGgaEvery, 0, 1, 3600) == 0) {
        return Tr("GGA间隔应为1到3600之间的整数，请检查！");
    }
    // The fixed position is checked whenever it is typed, used or not.
    const std::string position = platform::Trim(m_strGgaPosition);
    // Mode index 1 is "fixed" in kGgaModeValues; a fixed mode needs a position that
    // ParseGgaPosition accepts.
    if ((m_nGgaMode == 1 || !position.empty()) && !ParseGgaPosition(position)) {
        return Tr("GGA固定位置应为\"纬度,经度,椭球高\"，请检查！");
    }
    return {};
}

std::string CExtraOutputsDlg::LocalFieldsProblem() const {
    for (std::size_t i = 0; i < kLocalRows; ++i) {
        if (IsEmptyLocalRow(m_localRows[i])) continue;
        if (const char* label = LocalRowProblem(m_localRows[i])) {
            // Rows are numbered from 1 in the message, and the field's label is translated as the
            // message is built.
            return Format(Tr("本地输出 %d: %s无效，请检查！"), static_cast<int>(i + 1), Tr(label));
        }
    }
    return {};
}

void CExtraOutputsDlg::EnableLocalRow(std::size_t row) {
    // The combo's current selection takes precedence over nKind, which changes only at the next
    // data exchange and so lags behind during a selection change. With no selection (-1), the
    // stored kind is used.
    int kind = m_localRows[row].nKind;
    if (const auto* combo = dynamic_cast<platform::CComboBox*>(
            GetDlgItem(LocalControlId(row, LocalField::kKind)))) {
        if (combo->GetCurSel() >= 0) kind = combo->GetCurSel();
    }
    const std::vector<LocalField> used = FieldsOfKind(kind);
    for (LocalField field :
         {LocalField::kListen, LocalField::kTarget, LocalField::kBaud, LocalField::kMountpoint,
          LocalField::kIdentifier, LocalField::kCountry, LocalField::kUser, LocalField::kPassword,
          LocalField::kMaxClients, LocalField::kTls, LocalField::kCertFile, LocalField::kKeyFile}) {
        // While running, every field is disabled; otherwise only the fields FieldsOfKind lists are
        // enabled, and the rest keep their text.
        const bool on = !m_running && std::find(used.begin(), used.end(), field) != used.end();
        if (platform::CControl* control = GetDlgItem(LocalControlId(row, field))) {
            control->EnableWindow(on ? TRUE : FALSE);
        }
    }
}

std::string CExtraOutputsDlg::AlertFieldsProblem() const {
    if (!AlertSeconds(m_strAlertAfter)) {
        return Format(Tr("告警秒数应为1到%d之间的整数，请检查！"),
                      settings::AlertSettings::kMaxAfterSeconds);
    }
    // Only the quoting is checked here: a command whose quotes do not pair yields no words and is
    // refused.
    const auto words = alerts::SplitCommandWords(m_strAlertCommand);
    if (!words) return Tr("告警命令的引号不成对，请检查！");
    const std::string webhook = platform::Trim(m_strAlertWebhook);
    // An empty webhook is allowed; otherwise the prefix must match exactly, in lower case.
    if (!webhook.empty() && !webhook.starts_with("http://") && !webhook.starts_with("https://")) {
        return Tr("告警Webhook应以http://或https://开头，请检查！");
    }
    return {};
}

void CExtraOutputsDlg::EditShaping(rtcm::ShapingOptions& options) {
    CShapingDlg dlg(options, m_running, &Loop());
    // The shaping dialog opens even during a run. Its result is taken only on IDOK with no run
    // going, and it is written straight into the row's or the main output's options passed in.
    if (dlg.DoModal() == platform::IDOK && !m_running) options = dlg.Options();
}

void CExtraOutputsDlg::EditLink(settings::ExtraOutputSettings& output) {
    CLinkDlg dlg(output, m_running, &Loop());
    if (dlg.DoModal() == platform::IDOK && !m_running) output = dlg.Output();
}

void CExtraOutputsDlg::SetLabel(std::size_t row, ExtraField field, const std::string& text) {
    platform::CControl* control = GetDlgItem(ExtraControlId(row, field));
    // The text is set only when it differs, so the once-a-second refresh repaints only the labels
    // that changed.
    if (control && control->GetWindowText() != text) control->SetWindowText(text);
}

void CExtraOutputsDlg::RefreshRows() {
    const auto now = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < kRows; ++i) {
        // Without live outputs (m_live null), every row takes the branch below.
        const uplink::ExtraUplink* output = m_live ? m_live->At(i) : nullptr;
        if (!output) {
            // Uses the edited fields rather than the stored ones. A filled row that is disabled or
            // has no host shows as not enabled; a blank row shows nothing.
            const bool off = !m_rows[i].bEnabled || platform::Trim(m_rows[i].strHost).empty();
            SetLabel(i, ExtraField::kState,
                     off && !IsEmptyRow(m_rows[i]) ? Tr("状态: 未启用") : "");
            SetLabel(i, ExtraField::kSent, "");
            SetLabel(i, ExtraField::kDropped, "");
            SetLabel(i, ExtraField::kLastText, "");
            continue;
        }
        const uplink::ExtraUplink::Status status = output->GetStatus();
        // The status is read once per row, so the state, the counters and the last text come from
        // the same snapshot.
        SetLabel(i, ExtraField::kState, ExtraStateText(status, now));
        SetLabel(i, ExtraField::kSent,
                 Format(Tr("已发送: %llu"), static_cast<unsigned long long>(status.sentBytes)));
        SetLabel(i, ExtraField::kDropped,
                 Format(Tr("丢弃: %llu"), static_cast<unsigned long long>(status.droppedBytes)));
        SetLabel(i, ExtraField::kLastText, status.lastText);
    }
    RefreshLocalRows();
}

void CExtraOutputsDlg::RefreshLocalRows() {
    using Counts = std::vector<std::pair<std::string, std::size_t>>;
    // With no local outputs attached, the list is empty, and each row shows only its configured
    // state.
    const Counts counts = m_local ? m_local->ClientCounts() : Counts{};
    // The running outputs are the enabled rows' in their order, less any it does not serve.
    std::size_t next = 0;
    for (std::size_t i = 0; i < kLocalRows; ++i) {
        const LocalRow& row = m_localRows[i];
        std::string text;
        if (!IsEmptyLocalRow(row)) {
            text = row.bEnabled ? Tr("状态: 未运行") : Tr("状态: 未启用");
        }
        // next walks the counts in step with the enabled rows. A row takes the next count only if
        // the name matches its output; otherwise that count waits for a later row.
        if (row.bEnabled && next < counts.size() && IsOutputOf(counts[next].first, row)) {
            // Only the caster and the TCP server have clients, so only they show a count; UDP and
            // serial rows show as running.
            const bool served = row.nKind == 0 || row.nKind == 1;
            text = served ? Format(Tr("客户端: %llu"),
                                   static_cast<unsigned long long>(counts[next].second))
                          : Tr("状态: 运行中");
            ++next;
        }
        if (platform::CControl* label = GetDlgItem(LocalControlId(i, LocalField::kClients))) {
            if (label->GetWindowText() != text) label->SetWindowText(text);
        }
    }
}

}  // namespace app
