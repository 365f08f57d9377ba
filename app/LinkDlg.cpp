/*
 * Builds the link dialog's template and converts between an output's link settings and the
 * dialog's typed fields. LinkFieldsOf fills the fields for display, and DoDataExchange moves them
 * between the fields and the controls. On OK the controls are read back, and LinkOptionsOf checks
 * each field in turn, stopping at the first bad one; that field's untranslated label then goes
 * through Tr into the warning. While a run is going, the controls are disabled and OK ends with
 * IDCANCEL, so m_output stays as it was given.
 */
#include "app/LinkDlg.h"

#include "app/ControlRange.h"
#include "app/LinkResource.h"
#include "common/TextMark.h"
#include "controls/MessageBox.h"
#include "platform/HostPort.h"
#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogUnits;
using platform::IDC_STATIC;
using platform::Tr;

namespace {

// The labels that name a field when it cannot be used.
constexpr const char* kIdleLogoutLabel = TrNoop("无数据注销(秒)");
// These texts both label the fields in the template and name a bad field in the warning, so the
// message matches what the user sees.
constexpr const char* kBackup1Label = TrNoop("备用Caster 1");
constexpr const char* kBackup2Label = TrNoop("备用Caster 2");
constexpr const char* kFailoverLabel = TrNoop("失败后切换(秒)");
constexpr const char* kReturnLabel = TrNoop("尝试返回间隔(秒)");

// The longest wait the settings file takes for each of the times.
constexpr int kMaxSeconds = 86400;

// A static text, translated when the template is built.
ControlTemplate Label(const char* text, DialogUnits pos) {
    return {IDC_STATIC, ControlKind::Label, 0, Tr(text), {}, pos};
}

ControlTemplate Edit(int id, DialogUnits pos) {
    return {id, ControlKind::Edit, platform::ES_AUTOHSCROLL, {}, {}, pos};
}

platform::DialogTemplate MakeTemplate() {
    platform::DialogTemplate t;
    t.id = IDD_LINK;
    t.caption = Tr("输出链路");
    t.cx = 300;
    t.cy = 146;
    auto& c = t.controls;
    // The ids from IDC_LINK_WAIT_FOR_RTCM to IDC_LINK_RETURN_AFTER are consecutive (1661-1666),
    // which is the range OnInitDialog disables during a run.
    c.push_back({IDC_LINK_WAIT_FOR_RTCM,
                 ControlKind::AutoCheckBox,
                 0,
                 Tr("收到RTCM数据后才登录 (10秒内有CRC正确的RTCM 3帧)"),
                 {},
                 {7, 7, 286, 12}});
    c.push_back(Label(kIdleLogoutLabel, {7, 25, 70, 8}));
    c.push_back(Edit(IDC_LINK_IDLE_LOGOUT, {80, 23, 36, 12}));
    c.push_back(Label(TrNoop("(0: 不注销)"), {120, 25, 100, 8}));
    c.push_back({IDC_STATIC,
                 ControlKind::GroupBox,
                 0,
                 Tr("备用Caster (协议、TLS、接入点和登录同本输出)"),
                 {},
                 {7, 42, 286, 76}});
    c.push_back(Label(kBackup1Label, {14, 56, 60, 8}));
    c.push_back(Edit(IDC_LINK_BACKUP1, {76, 54, 120, 12}));
    c.push_back(Label(kBackup2Label, {14, 72, 60, 8}));
    c.push_back(Edit(IDC_LINK_BACKUP2, {76, 70, 120, 12}));
    c.push_back(Label(TrNoop("(地址:端口，留空则无)"), {200, 56, 90, 8}));
    c.push_back(Label(kFailoverLabel, {14, 88, 60, 8}));
    c.push_back(Edit(IDC_LINK_FAILOVER_AFTER, {76, 86, 36, 12}));
    c.push_back(Label(kReturnLabel, {14, 104, 60, 8}));
    c.push_back(Edit(IDC_LINK_RETURN_AFTER, {76, 102, 36, 12}));
    c.push_back(
        {platform::IDOK, ControlKind::DefPushButton, 0, Tr("确定"), {}, {174, 126, 56, 14}});
    c.push_back(
        {platform::IDCANCEL, ControlKind::PushButton, 0, Tr("取消"), {}, {237, 126, 56, 14}});
    return t;
}

// Seconds as the settings file takes them: a whole number from low to kMaxSeconds.
std::optional<int> Seconds(const std::string& text, int low) {
    const std::string t = platform::Trim(text);
    // Allowing at most nine digits keeps AtoI within int (999999999 fits). Signs, inner spaces and
    // decimals are refused here, so "-5" and "1.5" fail before the range check.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int n = platform::AtoI(t);
    // low is 0 for the idle logout, where 0 means no logout, and 1 for the failover and return
    // times. For example, "0" fails for the failover time but passes for the idle logout.
    if (n < low || n > kMaxSeconds) return std::nullopt;
    return n;
}

// A backup caster: empty, or HOST:PORT as the outputs reach it.
std::optional<std::string> Backup(const std::string& text) {
    const std::string t = platform::Trim(text);
    // Empty means there is no backup caster and is kept as an empty string.
    if (t.empty()) return t;
    const auto address = platform::ParseHostPort(t);
    // A host without a usable port is refused, for example "host" alone, while "host:2101" passes.
    if (!address || !address->port) return std::nullopt;
    // The trimmed text is stored, not the parsed address.
    return t;
}

}  // namespace

LinkFields LinkFieldsOf(const settings::ExtraOutputSettings& o) {
    return {
        o.bWaitForRtcm ? 1 : 0, std::to_string(o.nIdleLogout),    o.strBackup1,
        o.strBackup2,           std::to_string(o.nFailoverAfter), std::to_string(o.nReturnAfter)};
}

std::optional<settings::ExtraOutputSettings> LinkOptionsOf(const LinkFields& f,
                                                           settings::ExtraOutputSettings output,
                                                           const char*& invalid) {
    // Records the label and returns an empty optional, which converts to the function's return
    // type.
    const auto fail = [&invalid](const char* label) {
        invalid = label;
        return std::nullopt;
    };
    // The checks follow the dialog from top to bottom, so the field named is the highest bad one
    // on screen.
    const auto idle = Seconds(f.strIdleLogout, 0);
    if (!idle) return fail(kIdleLogoutLabel);
    const auto backup1 = Backup(f.strBackup1);
    if (!backup1) return fail(kBackup1Label);
    const auto backup2 = Backup(f.strBackup2);
    if (!backup2) return fail(kBackup2Label);
    const auto failover = Seconds(f.strFailoverAfter, 1);
    if (!failover) return fail(kFailoverLabel);
    const auto back = Seconds(f.strReturnAfter, 1);
    if (!back) return fail(kReturnLabel);
    // Only the six link fields are overwritten; every other member of output stays as the caller
    // passed it.
    output.bWaitForRtcm = f.bWaitForRtcm ? 1 : 0;
    output.nIdleLogout = *idle;
    output.strBackup1 = *backup1;
    output.strBackup2 = *backup2;
    output.nFailoverAfter = *failover;
    output.nReturnAfter = *back;
    return output;
}

// m_fields is filled before the controls exist, so the first data exchange shows the stored
// values.
CLinkDlg::CLinkDlg(const settings::ExtraOutputSettings& output, bool running,
                   platform::EventLoop* loop)
    : CDialog(MakeTemplate(), loop),
      m_fields(LinkFieldsOf(output)),
      m_output(output),
      m_running(running) {}

void CLinkDlg::DoDataExchange(platform::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    LinkFields& f = m_fields;
    platform::DDX_Check(pDX, IDC_LINK_WAIT_FOR_RTCM, f.bWaitForRtcm);
    platform::DDX_Text(pDX, IDC_LINK_IDLE_LOGOUT, f.strIdleLogout);
    platform::DDX_Text(pDX, IDC_LINK_BACKUP1, f.strBackup1);
    platform::DDX_Text(pDX, IDC_LINK_BACKUP2, f.strBackup2);
    platform::DDX_Text(pDX, IDC_LINK_FAILOVER_AFTER, f.strFailoverAfter);
    platform::DDX_Text(pDX, IDC_LINK_RETURN_AFTER, f.strReturnAfter);
}

BOOL CLinkDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // As the connection options: what a run uses cannot change under it.
    if (m_running) DisableControlRange(*this, IDC_LINK_WAIT_FOR_RTCM, IDC_LINK_RETURN_AFTER);
    return TRUE;
}

void CLinkDlg::OnOK() {
    // During a run nothing is read or checked, and the caller gets IDCANCEL, so it applies
    // nothing.
    if (m_running) {
        EndDialog(platform::IDCANCEL);
        return;
    }
    // Copies the controls into m_fields before they are checked.
    UpdateData(TRUE);
    const char* invalid = nullptr;
    const auto output = LinkOptionsOf(m_fields, m_output, invalid);
    if (!output) {
        // The dialog stays open after the warning, so the user can correct the field.
        platform::AfxMessageBox(platform::Format(Tr("%s无效，请检查！"), Tr(invalid)),
                                platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    m_output = *output;
    EndDialog(platform::IDOK);
}

}  // namespace app
