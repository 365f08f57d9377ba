#include "app/ExtraOutputsTemplate.h"

#include <string>
#include <vector>

#include "app/ExtraOutputsResource.h"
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

constexpr int kRowHeight = 58;
// The recording group below the console's, and the gap above it.
constexpr int kRecordingGroupHeight = 51;

ControlTemplate Label(int id, std::string text, DialogUnits pos) {
    return {id, ControlKind::Label, 0, std::move(text), {}, pos};
}

ControlTemplate Edit(int id, unsigned style, DialogUnits pos) {
    return {id, ControlKind::Edit, style | platform::ES_AUTOHSCROLL, {}, {}, pos};
}

// Opens what the output makes of the stream (CShapingDlg).
ControlTemplate ShapingButton(int id, DialogUnits pos) {
    return {id, ControlKind::PushButton, 0, Tr("整形…"), {}, pos};
}

void AddRow(DialogTemplate& t, std::size_t row) {
    using platform::ES_PASSWORD;
    const int y = 7 + static_cast<int>(row) * kRowHeight;
    const auto id = [row](ExtraField field) { return ExtraControlId(row, field); };
    t.controls.push_back({IDC_STATIC,
                          ControlKind::GroupBox,
                          0,
                          platform::Format(Tr("输出 %d"), static_cast<int>(row + 1)),
                          {},
                          {7, y, 452, 54}});
    t.controls.push_back({id(ExtraField::kEnabled),
                          ControlKind::AutoCheckBox,
                          0,
                          Tr("启用"),
                          {},
                          {14, y + 12, 32, 12}});
    t.controls.push_back(Label(IDC_STATIC, Tr("地址"), {50, y + 14, 18, 8}));
    t.controls.push_back(Edit(id(ExtraField::kHost), 0, {70, y + 12, 92, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("端口"), {166, y + 14, 18, 8}));
    t.controls.push_back(Edit(id(ExtraField::kPort), 0, {186, y + 12, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("用户名"), {220, y + 14, 26, 8}));
    t.controls.push_back(Edit(id(ExtraField::kUser), 0, {248, y + 12, 50, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("密码"), {302, y + 14, 18, 8}));
    t.controls.push_back(Edit(id(ExtraField::kPassword), ES_PASSWORD, {322, y + 12, 44, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("接入点"), {370, y + 14, 26, 8}));
    t.controls.push_back(Edit(id(ExtraField::kMountpoint), 0, {398, y + 12, 56, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("协议"), {14, y + 30, 18, 8}));
    t.controls.push_back({id(ExtraField::kProtocol),
                          ControlKind::ComboBox,
                          platform::CBS_DROPDOWNLIST | platform::WS_VSCROLL,
                          {},
                          {kProtocolNames[0], kProtocolNames[1]},
                          {34, y + 28, 58, 40}});
    t.controls.push_back(
        {id(ExtraField::kTls), ControlKind::AutoCheckBox, 0, "TLS", {}, {96, y + 28, 28, 12}});
    t.controls.push_back(Label(id(ExtraField::kState), "", {128, y + 30, 124, 8}));
    t.controls.push_back(Label(id(ExtraField::kSent), "", {256, y + 30, 80, 8}));
    t.controls.push_back(Label(id(ExtraField::kDropped), "", {340, y + 30, 54, 8}));
    t.controls.push_back(ShapingButton(ShapingButtonId(row), {396, y + 27, 58, 14}));
    t.controls.push_back(Label(id(ExtraField::kLastText), "", {14, y + 42, 440, 8}));
}

ControlTemplate DropList(int id, std::vector<std::string> items, DialogUnits pos) {
    return {id, ControlKind::ComboBox, platform::CBS_DROPDOWNLIST | platform::WS_VSCROLL,
            {}, std::move(items),      pos};
}

ControlTemplate CheckBox(int id, std::string text, DialogUnits pos) {
    return {id, ControlKind::AutoCheckBox, 0, std::move(text), {}, pos};
}

// The input's and the main output's options side by side, the CA file below them.
void AddOptions(DialogTemplate& t, int y) {
    t.controls.push_back({IDC_STATIC,
                          ControlKind::GroupBox,
                          0,
                          Tr("输入 (仅NTRIP客户端模式)"),
                          {},
                          {7, y, 224, 32}});
    t.controls.push_back(Label(IDC_STATIC, Tr("NTRIP版本"), {14, y + 15, 38, 8}));
    t.controls.push_back(DropList(IDC_OPTIONS_INPUT_VERSION, {kProtocolNames[0], kProtocolNames[1]},
                                  {54, y + 13, 58, 40}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_INPUT_TLS, "TLS", {118, y + 13, 28, 12}));

    t.controls.push_back(
        {IDC_STATIC, ControlKind::GroupBox, 0, Tr("主输出"), {}, {236, y, 223, 32}});
    t.controls.push_back(Label(IDC_STATIC, Tr("协议"), {243, y + 15, 18, 8}));
    t.controls.push_back(
        DropList(IDC_OPTIONS_MAIN_PROTOCOL,
                 {Tr(kMainProtocolNames[0]), kMainProtocolNames[1], kMainProtocolNames[2]},
                 {263, y + 13, 58, 50}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_MAIN_TLS, "TLS", {327, y + 13, 28, 12}));
    t.controls.push_back(ShapingButton(IDC_SHAPING_MAIN, {361, y + 12, 58, 14}));

    const int caY = y + 37;
    t.controls.push_back(Label(IDC_STATIC, Tr("CA证书文件"), {7, caY + 2, 44, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_CA_FILE, 0, {53, caY, 180, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("(可选，用于私有Caster)"), {237, caY + 2, 96, 8}));
}

// The web console that stelvaned serves from the same folder: on or off, where, who. The
// buttons stand to its right.
void AddConsole(DialogTemplate& t, int y) {
    using platform::ES_PASSWORD;
    t.controls.push_back({IDC_STATIC,
                          ControlKind::GroupBox,
                          0,
                          Tr("网页控制台 (stelvaned，密码留空则不修改)"),
                          {},
                          {7, y, 326, 32}});
    t.controls.push_back(CheckBox(IDC_OPTIONS_WEB_ENABLED, Tr("启用"), {14, y + 13, 32, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("地址"), {50, y + 15, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_WEB_LISTEN, 0, {70, y + 13, 80, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("用户名"), {154, y + 15, 26, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_WEB_USER, 0, {182, y + 13, 52, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("密码"), {238, y + 15, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_WEB_PASSWORD, ES_PASSWORD, {258, y + 13, 68, 12}));
}

// The alerts the station sends itself: after how long, the command, the webhook. Below
// the console, the full width.
void AddAlerts(DialogTemplate& t, int y) {
    t.controls.push_back({IDC_STATIC,
                          ControlKind::GroupBox,
                          0,
                          Tr("告警 (输入无数据或输出未登录超过设定秒数时，及恢复时)"),
                          {},
                          {7, y, 452, 32}});
    t.controls.push_back(Label(IDC_STATIC, Tr("秒数"), {14, y + 15, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_ALERT_AFTER, 0, {34, y + 13, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("命令"), {68, y + 15, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_ALERT_COMMAND, 0, {88, y + 13, 170, 12}));
    t.controls.push_back(Label(IDC_STATIC, "Webhook", {262, y + 15, 30, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_ALERT_WEBHOOK, 0, {294, y + 13, 158, 12}));
}

// Recordings beside the receive log: raw files and RINEX files, their periods, how long
// they stay, where they go and the names RINEX gives the station.
void AddRecording(DialogTemplate& t, int y) {
    t.controls.push_back({IDC_STATIC,
                          ControlKind::GroupBox,
                          0,
                          Tr("录制 (空文件夹: 程序目录下的recordings)"),
                          {},
                          {7, y, 452, 46}});
    const int a = y + 13;
    const std::vector<std::string> hourDay = {Tr("每小时"), Tr("每天")};
    const std::vector<std::string> dayHour = {Tr("每天"), Tr("每小时")};
    t.controls.push_back(CheckBox(IDC_OPTIONS_REC_RAW, Tr("原始数据"), {14, a, 44, 12}));
    t.controls.push_back(DropList(IDC_OPTIONS_REC_RAW_PERIOD, hourDay, {60, a, 44, 40}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_REC_RINEX, "RINEX", {112, a, 34, 12}));
    t.controls.push_back(DropList(IDC_OPTIONS_REC_RINEX_PERIOD, dayHour, {148, a, 44, 40}));
    t.controls.push_back(CheckBox(IDC_OPTIONS_REC_GZIP, "gzip", {198, a, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("保留天数"), {236, a + 2, 34, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_KEEP_DAYS, 0, {272, a, 26, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("最多(MB)"), {304, a + 2, 34, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_KEEP_MB, 0, {340, a, 40, 12}));
    const int b = y + 29;
    t.controls.push_back(Label(IDC_STATIC, Tr("文件夹"), {14, b + 2, 26, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_DIR, 0, {42, b, 116, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("名称"), {162, b + 2, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_NAME, 0, {182, b, 48, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("站名"), {236, b + 2, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_STATION, 0, {256, b, 30, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("标石"), {292, b + 2, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_MONUMENT, 0, {312, b, 14, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("接收机"), {332, b + 2, 26, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_RECEIVER, 0, {360, b, 14, 12}));
    t.controls.push_back(Label(IDC_STATIC, Tr("国家"), {380, b + 2, 18, 8}));
    t.controls.push_back(Edit(IDC_OPTIONS_REC_COUNTRY, 0, {400, b, 24, 12}));
}

DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.id = IDD_EXTRA_OUTPUTS;
    t.caption = Tr("连接选项");
    t.cx = 466;
    t.cy = 370 + kRecordingGroupHeight;
    for (std::size_t row = 0; row < settings::ExtraSettings::kMaxOutputs; ++row) AddRow(t, row);
    const int optionsY = 7 + static_cast<int>(settings::ExtraSettings::kMaxOutputs) * kRowHeight;
    AddOptions(t, optionsY);
    const int consoleY = optionsY + 55;
    AddConsole(t, consoleY);
    AddAlerts(t, consoleY + 37);
    const int buttonsY = consoleY + 15;
    t.controls.push_back(
        {platform::IDOK, ControlKind::DefPushButton, 0, Tr("确定"), {}, {338, buttonsY, 58, 14}});
    t.controls.push_back(
        {platform::IDCANCEL, ControlKind::PushButton, 0, Tr("取消"), {}, {401, buttonsY, 58, 14}});
    AddRecording(t, consoleY + 74);
    return t;
}

}  // namespace

ControlTemplate ExtraOutputsButton() {
    // In the bottom row's free space between 发送 and 退出; every other control keeps its place.
    return {IDC_EXTRA_OUTPUTS, ControlKind::PushButton, 0, Tr(kExtraOutputsButtonText), {},
            {256, 267, 60, 20}};
}

DialogTemplate ExtraOutputsDialogTemplate() {
    return MakeTemplate();
}

}  // namespace app
