/*
 * Builds, in dialog units, the template of the connection options dialog: a tab control of five
 * pages, the controls of each page, and OK and Cancel below the tabs. Each Add… function pushes
 * its controls onto t.controls at fixed places measured from a top y, and OnPage stamps the page
 * index on everything one page adds. Row controls take their ids from ExtraControlId and
 * LocalControlId, so the dialog class can reach a control by row and field. ExtraOutputsButton
 * gives the main dialog's button that opens this dialog.
 */
#include "app/ExtraOutputsTemplate.h"

#include <string>
#include <vector>

#include "app/ExtraOutputsResource.h"
#include "app/LinkResource.h"
#include "app/LocalOutputsResource.h"
#include "app/ShapingResource.h"
#include "controls/Dialog.h"
#include "platform/Text.h"
#include "platform/Translate.h"
#include "settings/ExtraSettings.h"

namespace app {

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::DialogUnits;
using platform::IDC_STATIC;
using platform::Tr;

// The pages stand inside the tabs' pane, below the tab bar.
constexpr int kPageTop = 22;
// One extra output's slot: its group box is 56 tall, so each row starts 3 units below the previous
// box. Row 2, for example, starts at rowsY + 118.
constexpr int kRowHeight = 59;
// One local output's slot: the group box is kLocalRowHeight - 1 = 70 tall, holding four 12-high
// lines at +11, +25, +39 and +53, the last ending at +65.
constexpr int kLocalRowHeight = 71;
// Height of the tab control, which holds every page. The dialog is 26 taller, and OK and Cancel
// sit 8 below the tabs' height.
constexpr int kTabsHeight = 308;

// The fields go in the order id, kind, style, text, list items, position. Labels take no style and
// no items.
ControlTemplate Label(int id, std::string text, DialogUnits pos) {
    return {id, ControlKind::Label, 0, std::move(text), {}, pos};
}

// ES_AUTOHSCROLL is added to every edit so text wider than the box scrolls sideways instead of
// stopping at its edge.
ControlTemplate Edit(int id, unsigned style, DialogUnits pos) {
    return {id, ControlKind::Edit, style | platform::ES_AUTOHSCROLL, {}, {}, pos};
}

// Group boxes always get IDC_STATIC, since nothing addresses them by id.
ControlTemplate Group(std::string text, DialogUnits pos) {
    return {IDC_STATIC, ControlKind::GroupBox, 0, std::move(text), {}, pos};
}

ControlTemplate Button(int id, std::string text, DialogUnits pos) {
    return {id, ControlKind::PushButton, 0, std::move(text), {}, pos};
}

// CBS_DROPDOWNLIST gives a list the user can only pick from, not type into. The height in pos (40,
// 50, 60 here) is the size of the open list, not of the closed box.
ControlTemplate DropList(int id, std::vector<std::string> items, DialogUnits pos) {
    return {id, ControlKind::ComboBox, platform::CBS_DROPDOWNLIST | platform::WS_VSCROLL,
            {}, std::move(items),      pos};
}

// An AutoCheckBox flips its own check on each click, and DoDataExchange reads the state.
ControlTemplate CheckBox(int id, std::string text, DialogUnits pos) {
    return {id, ControlKind::AutoCheckBox, 0, std::move(text), {}, pos};
}

// Adds the controls that `add` puts into t, each on page `page`.
template <class Add>
void OnPage(DialogTemplate& t, int page, Add add) {
    // The count is taken before add() runs, so only the controls that add() pushes get this page.
    // The tab control, pushed earlier, keeps its default page.
    const std::size_t first = t.controls.size();
    add();
    for (std::size_t i = first; i < t.controls.size(); ++i) t.controls[i].page = page;
}

// An extra output: its fields, its live state, what it makes of the stream (整形…) and how
// it finds its caster (链路…).
void AddRow(DialogTemplate& t, std::size_t row, int y) {
    using platform::ES_PASSWORD;
    // For example, row 1's host field is 1110 + 1 * 20 + 1 = 1131. Each row owns 20 ids, and the
    // 12 fields use the first 12 of them.
    const auto id = [row](ExtraField field) { return ExtraControlId(row, field); };
    // Rows are numbered from 1 in the title, while row indices start at 0.
    t.controls.push_back(
        Group(platform::Format(Tr("输出 %d"), static_cast<int>(row + 1)), {10, y, 452, 56}));
    t.controls.push_back(CheckBox(id(ExtraField::kEnabled), Tr("启用"), {17, y + 12, 32, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("地址"), {53, y + 14, 18, 8}));
    t.controls.push_back(Edit(id(ExtraField::kHost), 0, {73, y + 12, 92, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("端口"), {169, y + 14, 18, 8}));
    t.controls.push_back(Edit(id(ExtraField::kPort), 0, {189, y + 12, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("用户名"), {223, y + 14, 26, 8}));
    t.controls.push_back(Edit(id(ExtraField::kUser), 0, {251, y + 12, 50, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("密码"), {305, y + 14, 18, 8}));
    t.controls.push_back(Edit(id(ExtraField::kPassword), ES_PASSWORD, {325, y + 12, 44, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("接入点"), {373, y + 14, 26, 8}));
    t.controls.push_back(Edit(id(ExtraField::kMountpoint), 0, {401, y + 12, 56, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("协议"), {17, y + 28, 18, 8}));
    // The protocol names are shown as they are, without Tr. The list order matches Row::nProtocol.
    t.controls.push_back(DropList(id(ExtraField::kProtocol), {kProtocolNames[0], kProtocolNames[1]},
                                  {37, y + 26, 58, 40}));
    t.controls.push_back(CheckBox(id(ExtraField::kTls), "TLS", {99, y + 26, 28, 12}));
    // The state, sent, dropped and last-text labels start empty. The dialog writes each output's
    // live state into them by these ids.
    t.controls.push_back(Label(id(ExtraField::kState), "", {131, y + 28, 140, 8}));
    t.controls.push_back(Label(id(ExtraField::kSent), "", {275, y + 28, 90, 8}));
    t.controls.push_back(Label(id(ExtraField::kDropped), "", {369, y + 28, 88, 8}));
    t.controls.push_back(Label(id(ExtraField::kLastText), "", {17, y + 42, 312, 8}));
    // The 整形… and 链路… buttons take ids from ShapingButtonId and LinkButtonId, outside the row's
    // 20-id block.
    t.controls.push_back(Button(ShapingButtonId(row), Tr("整形…"), {335, y + 39, 58, 13}));
    t.controls.push_back(Button(LinkButtonId(row), Tr("链路…"), {399, y + 39, 58, 13}));
}

// The main output's options (its caster and login are the main dialog's), the extra
// outputs, and the CA file of private casters that every TLS link uses.
void AddOutputsPage(DialogTemplate& t) {
    const int y = kPageTop;
    t.controls.push_back(Group(Tr("主输出"), {10, y, 452, 30}));
    t.controls.push_back(Label(IDC_STATIC, Tr("协议"), {17, y + 14, 18, 8}));
    t.controls.push_back(
        DropList(IDC_OPTIONS_MAIN_PROTOCOL,
                 {Tr(kMainProtocolNames[0]), kMainProtocolNames[1], kMainProtocolNames[2]},
                 {37, y + 12, 58, 50}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_MAIN_TLS, "TLS", {101, y + 12, 28, 12}));
    // The main output's 整形… and 链路… buttons line up with the rows' buttons at x 335 and 399.
    t.controls.push_back(Button(IDC_SHAPING_MAIN, Tr("整形…"), {335, y + 11, 58, 13}));
    t.controls.push_back(Button(IDC_LINK_MAIN, Tr("链路…"), {399, y + 11, 58, 13}));
    // The extra rows start 4 units below the 30-tall main output group.
    const int rowsY = y + 34;
    for (std::size_t row = 0; row < settings::ExtraSettings::kMaxOutputs; ++row) {
        AddRow(t, row, rowsY + static_cast<int>(row) * kRowHeight);
    }
    // The CA line goes just below the last row's slot. With kMaxOutputs at 4, caY = 56 + 236 =
    // 292, and the edit ends at 304, inside the tabs' bottom at 312.
    const int caY = rowsY + static_cast<int>(settings::ExtraSettings::kMaxOutputs) * kRowHeight;
    t.controls.push_back(Label(IDC_STATIC, Tr("CA证书文件"), {10, caY + 2, 44, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_CA_FILE, 0, {56, caY, 180, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("(可选，用于私有Caster)"), {240, caY + 2, 96, 8}));
}

// The NTRIP client input: its version and TLS, and the GGA sentence that network mount
// points want before they send anything.
void AddInputPage(DialogTemplate& t) {
    const int y = kPageTop;
    // This page's fields apply only when the input is an NTRIP client.
    t.controls.push_back(Group(Tr("输入 (仅NTRIP客户端模式)"), {10, y, 452, 30}));
    t.controls.push_back(Label(IDC_STATIC, Tr("NTRIP版本"), {17, y + 14, 38, 8}));
    t.controls.push_back(DropList(IDC_OPTIONS_INPUT_VERSION, {kProtocolNames[0], kProtocolNames[1]},
                                  {57, y + 12, 58, 40}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_INPUT_TLS, "TLS", {121, y + 12, 28, 12}));
    // The GGA group starts 6 units below the 30-tall input group.
    const int g = y + 36;
    t.controls.push_back(Group(Tr("GGA (网络接入点，如VRS，需要用户位置)"), {10, g, 452, 46}));
    t.controls.push_back(Label(IDC_STATIC, Tr("发送GGA"), {17, g + 14, 56, 8}));
    // The three items follow the order of kGgaModeNames, which m_nGgaMode indexes.
    t.controls.push_back(DropList(
        IDC_OPTIONS_GGA_MODE, {Tr(kGgaModeNames[0]), Tr(kGgaModeNames[1]), Tr(kGgaModeNames[2])},
        {75, g + 12, 120, 50}));
    t.controls.push_back(Label(IDC_STATIC, Tr("间隔(秒)"), {203, g + 14, 40, 8}));
    // The interval is an edit taken as typed, checked only when OK is pressed.
    t.controls.push_back(Edit(IDC_OPTIONS_GGA_EVERY, 0, {245, g + 12, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("固定位置"), {17, g + 30, 56, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_GGA_POSITION, 0, {75, g + 28, 160, 12}));
    t.controls.push_back(
        Label(IDC_STATIC, Tr("纬度,经度,椭球高 (度, 度, 米)"), {239, g + 30, 200, 8}));
}

// A local output: its kind and where it serves, the caster's fields, TLS, what it makes of
// the stream and its live client count.
void AddLocalRow(DialogTemplate& t, std::size_t row, int y) {
    using platform::ES_PASSWORD;
    // LocalControlId maps a row and a field to the control's id, just as ExtraControlId does for
    // extra outputs.
    const auto id = [row](LocalField field) { return LocalControlId(row, field); };
    // One unit shorter than the slot, so boxes of adjacent rows do not touch.
    t.controls.push_back(Group(platform::Format(Tr("本地输出 %d"), static_cast<int>(row + 1)),
                               {10, y, 452, kLocalRowHeight - 1}));
    const int a = y + 11;
    t.controls.push_back(CheckBox(id(LocalField::kEnabled), Tr("启用"), {17, a, 32, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("类型"), {53, a + 2, 30, 8}));
    // The order of the four kinds is what LocalRow::nKind indexes. Only the second and fourth
    // names go through Tr.
    t.controls.push_back(DropList(
        id(LocalField::kKind),
        {kLocalKindNames[0], Tr(kLocalKindNames[1]), kLocalKindNames[2], Tr(kLocalKindNames[3])},
        {85, a, 66, 60}));
    t.controls.push_back(Label(IDC_STATIC, Tr("监听"), {157, a + 2, 30, 8}));
    t.controls.push_back(Edit(id(LocalField::kListen), 0, {189, a, 90, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("最多客户端"), {287, a + 2, 48, 8}));
    t.controls.push_back(Edit(id(LocalField::kMaxClients), 0, {337, a, 26, 12}));
    // Starts empty; the dialog shows the running local output's client count here.
    t.controls.push_back(Label(id(LocalField::kClients), "", {371, a + 2, 86, 8}));
    // The target and baud fields share this second line. The dialog enables only the fields that a
    // row's kind uses.
    const int b = y + 25;
    t.controls.push_back(Label(IDC_STATIC, Tr("目标"), {17, b + 2, 30, 8}));
    t.controls.push_back(Edit(id(LocalField::kTarget), 0, {49, b, 90, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("波特率"), {147, b + 2, 30, 8}));
    t.controls.push_back(Edit(id(LocalField::kBaud), 0, {179, b, 36, 12}));
    const int c = y + 39;
    t.controls.push_back(Label(IDC_STATIC, Tr("接入点"), {17, c + 2, 44, 8}));
    t.controls.push_back(Edit(id(LocalField::kMountpoint), 0, {63, c, 56, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("标识"), {127, c + 2, 40, 8}));
    t.controls.push_back(Edit(id(LocalField::kIdentifier), 0, {169, c, 56, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("国家"), {233, c + 2, 32, 8}));
    t.controls.push_back(Edit(id(LocalField::kCountry), 0, {267, c, 24, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("用户名"), {299, c + 2, 24, 8}));
    t.controls.push_back(Edit(id(LocalField::kUser), 0, {325, c, 46, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("密码"), {377, c + 2, 36, 8}));
    t.controls.push_back(Edit(id(LocalField::kPassword), ES_PASSWORD, {415, c, 42, 12}));
    const int d = y + 53;
    t.controls.push_back(CheckBox(id(LocalField::kTls), "TLS", {17, d, 28, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("证书"), {49, d + 2, 44, 8}));
    t.controls.push_back(Edit(id(LocalField::kCertFile), 0, {95, d, 110, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("密钥"), {213, d + 2, 20, 8}));
    t.controls.push_back(Edit(id(LocalField::kKeyFile), 0, {235, d, 110, 12}));
    // Placed one unit higher so the 13-high button centres on the 12-high fields of this line.
    t.controls.push_back(Button(id(LocalField::kShaping), Tr("整形…"), {399, d - 1, 58, 13}));
}

// Stacks the local rows from the page top, one slot each. Row r starts at 22 + r * 71, so row 3
// ends at 22 + 213 + 70 = 305, below the tabs' bottom at 312.
void AddLocalPage(DialogTemplate& t) {
    for (std::size_t row = 0; row < settings::ExtraSettings::kMaxLocalOutputs; ++row) {
        AddLocalRow(t, row, kPageTop + static_cast<int>(row) * kLocalRowHeight);
    }
}

// The web console that stelvaned serves from the same folder: on or off, where, who; and
// the alerts the station sends itself: after how long, the command, the webhook.
void AddConsolePage(DialogTemplate& t) {
    using platform::ES_PASSWORD;
    const int y = kPageTop;
    // The title says that an empty password leaves the stored one unchanged, which matches how the
    // dialog starts that field empty.
    t.controls.push_back(Group(Tr("网页控制台 (stelvaned，密码留空则不修改)"), {10, y, 452, 32}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_WEB_ENABLED, Tr("启用"), {17, y + 13, 32, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("地址"), {53, y + 15, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_WEB_LISTEN, 0, {73, y + 13, 90, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("用户名"), {169, y + 15, 26, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_WEB_USER, 0, {197, y + 13, 60, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("密码"), {263, y + 15, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_WEB_PASSWORD, ES_PASSWORD, {283, y + 13, 80, 12}));
    const int a = y + 38;
    t.controls.push_back(
        Group(Tr("告警 (输入无数据或输出未登录超过设定秒数时，及恢复时)"), {10, a, 452, 32}));
    t.controls.push_back(Label(IDC_STATIC, Tr("秒数"), {17, a + 15, 32, 8}));
    // Seconds as typed. At OK it must be a whole number from 1 to AlertSettings::kMaxAfterSeconds,
    // as AlertSeconds checks.
    t.controls.push_back(Edit(IDC_OPTIONS_ALERT_AFTER, 0, {51, a + 13, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("命令"), {89, a + 15, 34, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_ALERT_COMMAND, 0, {127, a + 13, 146, 12}));
    t.controls.push_back(Label(IDC_STATIC, "Webhook", {281, a + 15, 32, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_ALERT_WEBHOOK, 0, {315, a + 13, 142, 12}));
}

// Recordings beside the receive log: raw files and RINEX files, their periods, how long
// they stay, where they go and the names RINEX gives the station.
void AddRecordingPage(DialogTemplate& t) {
    const int y = kPageTop;
    t.controls.push_back(Group(Tr("录制 (空文件夹: 程序目录下的recordings)"), {10, y, 452, 62}));
    const int a = y + 13;
    // The two period lists run in opposite orders to match the fields: for raw, 0 is every hour;
    // for RINEX, 0 is every day.
    const std::vector<std::string> hourDay = {Tr("每小时"), Tr("每天")};
    const std::vector<std::string> dayHour = {Tr("每天"), Tr("每小时")};
    t.controls.push_back(CheckBox(IDC_OPTIONS_REC_RAW, Tr("原始数据"), {17, a, 44, 12}));
    t.controls.push_back(DropList(IDC_OPTIONS_REC_RAW_PERIOD, hourDay, {63, a, 44, 40}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_REC_RINEX, "RINEX", {115, a, 34, 12}));
    t.controls.push_back(DropList(IDC_OPTIONS_REC_RINEX_PERIOD, dayHour, {151, a, 44, 40}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_REC_GZIP, "gzip", {201, a, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("保留天数"), {239, a + 2, 40, 8}));
    // Keep-days and keep-MB are edits taken as typed, as the recording fields hold their numbers
    // as text.
    t.controls.push_back(Edit(IDC_OPTIONS_REC_KEEP_DAYS, 0, {281, a, 26, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("最多(MB)"), {315, a + 2, 50, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_KEEP_MB, 0, {367, a, 40, 12}));
    const int b = y + 29;
    t.controls.push_back(Label(IDC_STATIC, Tr("文件夹"), {17, b + 2, 30, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_DIR, 0, {49, b, 160, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("名称"), {217, b + 2, 26, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_NAME, 0, {245, b, 60, 12}));
    const int c = y + 45;
    t.controls.push_back(Label(IDC_STATIC, Tr("站名"), {17, c + 2, 32, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_STATION, 0, {51, c, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("标石"), {89, c + 2, 40, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_MONUMENT, 0, {131, c, 14, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("接收机"), {153, c + 2, 36, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_RECEIVER, 0, {191, c, 14, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("国家"), {213, c + 2, 32, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_COUNTRY, 0, {247, c, 24, 12}));
}

// The dialog is 472 by 334. The tabs span 4 to 468 across and 4 to 312 down, and the buttons sit
// 316 to 330 down.
DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.id = IDD_EXTRA_OUTPUTS;
    t.caption = Tr("连接选项");
    t.cx = 472;
    t.cy = kTabsHeight + 26;
    // The tab captions follow the OptionsPage order, so that tab i shows the controls stamped with
    // page i.
    t.controls.push_back(
        {IDC_OPTIONS_TABS,
         ControlKind::Tab,
         0,
         {},
         {Tr("输出"), Tr("输入"), Tr("本地输出"), Tr("网页控制台和告警"), Tr("录制")},
         {4, 4, 464, kTabsHeight}});
    // Each page's controls are pushed after the tab control and in page order, so OnPage's
    // stamping covers exactly one page at a time.
    OnPage(t, kPageOutputs, [&] { AddOutputsPage(t); });
    OnPage(t, kPageInput, [&] { AddInputPage(t); });
    OnPage(t, kPageLocal, [&] { AddLocalPage(t); });
    OnPage(t, kPageConsole, [&] { AddConsolePage(t); });
    OnPage(t, kPageRecording, [&] { AddRecordingPage(t); });
    // The buttons sit below the tabs and stay visible on every page, since OnPage never stamps
    // them.
    const int buttonsY = kTabsHeight + 8;
    t.controls.push_back(
        {platform::IDOK, ControlKind::DefPushButton, 0, Tr("确定"), {}, {346, buttonsY, 58, 14}});
    t.controls.push_back(
        {platform::IDCANCEL, ControlKind::PushButton, 0, Tr("取消"), {}, {410, buttonsY, 58, 14}});
    return t;
}

}  // namespace

// Gives the main dialog the button with IDC_EXTRA_OUTPUTS, which opens this dialog.
ControlTemplate ExtraOutputsButton() {
    // In the bottom row's free space between 发送 and 退出; every other control keeps its place.
    return {IDC_EXTRA_OUTPUTS, ControlKind::PushButton, 0, Tr(kExtraOutputsButtonText), {},
            {256, 267, 60, 20}};
}

// Builds a fresh template on each call, so each dialog gets its own copy to read.
DialogTemplate ExtraOutputsDialogTemplate() {
    return MakeTemplate();
}

}  // namespace app
