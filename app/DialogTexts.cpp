/*
 * Builds the dialog templates in code. Small helpers fill one ControlTemplate per control kind,
 * and the two Make functions list each control with its id, style, text and position in dialog
 * units. Texts pass through Tr as the template is built, so each call to the exported functions
 * yields a fresh template in the current language. The caster host and port lists are shared by
 * the input and output groups.
 */
#include "app/DialogTexts.h"

#include "app/ExtraOutputsTemplate.h"
#include "app/Resource.h"
#include "app/StreamViewResource.h"
#include "controls/MessageBox.h"
#include "platform/Translate.h"

namespace app {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::IDC_STATIC;
using platform::Tr;

const std::vector<std::string>& CasterHosts() {
    // A function-local static: it is built on first use and returned by reference after that, so
    // every combo that lists hosts shares one vector.
    static const std::vector<std::string> hosts{
        "127.0.0.1",           "192.168.1.100", "www.igs-ip.net",
        "www.euref-ip.net",    "rtk2go.com",    "ntrip.data.gnss.ga.gov.au",
        "caster.centipede.fr",
    };
    return hosts;
}

const std::vector<std::string>& CasterPorts() {
    static const std::vector<std::string> ports{"6060", "2012", "2101", "9000",
                                                "9001", "8000", "8001", "7777"};
    return ports;
}

namespace {

// Each helper fills the fields in the order id, kind, style, text, list items, position; the
// position is {x, y, width, height}, so the next button starts at 7 + 60 + 1 = 68.
ControlTemplate Button(int id, const char* text, platform::DialogUnits pos) {
    return {id, ControlKind::PushButton, 0, text, {}, pos};
}

ControlTemplate Combo(int id, unsigned style, std::vector<std::string> items,
                      platform::DialogUnits pos) {
    return {id, ControlKind::ComboBox, style, {}, std::move(items), pos};
}

ControlTemplate Edit(int id, unsigned style, platform::DialogUnits pos) {
    return {id, ControlKind::Edit, style, {}, {}, pos};
}

ControlTemplate Check(int id, const char* text, platform::DialogUnits pos) {
    return {id, ControlKind::AutoCheckBox, 0, text, {}, pos};
}

ControlTemplate Label(int id, const char* text, platform::DialogUnits pos, unsigned style = 0) {
    return {id, ControlKind::Label, style, text, {}, pos};
}

// Group boxes carry IDC_STATIC, because nothing addresses them by id.
ControlTemplate Group(const char* text, platform::DialogUnits pos) {
    return {IDC_STATIC, ControlKind::GroupBox, 0, text, {}, pos};
}

DialogTemplate MakeMainDialogTemplate() {
    using namespace platform;
    const unsigned dropDown = CBS_DROPDOWN | WS_VSCROLL;
    // Owner-draw variable asks the owner for each row's height and drawing; LBS_HASSTRINGS keeps
    // the row texts so they can be read back with GetText, and LBS_NOTIFY makes the list report
    // clicks.
    const unsigned listStyle = LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY |
                               LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER;
    DialogTemplate t;
    t.id = IDD_STELVANE_DIALOG;
    t.caption = "Stelvane";
    t.cx = 455;
    t.cy = 294;
    t.fontPointSize = 9;
    // Combo heights such as 207 include the dropped-down list, which is why they are far taller
    // than the 13 units of the edits beside them. The output port combo is the only sorted one,
    // and its list is only 30 units high.
    t.controls = {
        Button(IDC_START, Tr("开始"), {7, 267, 60, 20}),
        Button(IDC_STOP, Tr("停止"), {68, 267, 60, 20}),
        Button(IDC_CLEAR, Tr("清除"), {129, 267, 60, 20}),
        Button(IDC_SEND, Tr("发送"), {190, 267, 60, 20}),
        ExtraOutputsButton(),
        Button(IDOK, Tr("退出"), {388, 267, 60, 20}),
        Button(IDC_STREAM_VIEW, Tr("数据流…"), {322, 267, 60, 20}),
        Combo(IDC_COMM_TYPE, CBS_DROPDOWNLIST | WS_VSCROLL,
              {Tr("串口通讯"), Tr("网络服务端"), Tr("网络客户端"), Tr("NTRIP客户端")},
              {53, 14, 233, 207}),
        Combo(IDC_COM_PORT, dropDown, {}, {53, 29, 91, 193}),
        Combo(IDC_COM_BAUD, dropDown, {"2400", "4800", "9600", "19200", "38400", "57600", "115200"},
              {194, 29, 91, 193}),
        Combo(IDC_NETWORK_IP, dropDown, CasterHosts(), {53, 44, 91, 179}),
        Combo(IDC_NETWORK_PORT, dropDown, CasterPorts(), {194, 44, 91, 179}),
        Edit(IDC_NETWORK_USER, ES_AUTOHSCROLL, {53, 59, 91, 13}),
        Edit(IDC_NETWORK_PASSWORD, ES_AUTOHSCROLL | ES_PASSWORD, {194, 59, 91, 13}),
        Combo(IDC_MOUNT_POINT, dropDown, {Tr(kMountPointPrompt)}, {53, 75, 233, 323}),
        Combo(IDC_OUTPUT_IP, dropDown, CasterHosts(), {348, 14, 91, 179}),
        Combo(IDC_OUTPUT_PORT, dropDown | CBS_SORT, CasterPorts(), {348, 29, 91, 30}),
        Edit(IDC_OUTPUT_USER, 0, {348, 44, 91, 13}),
        Edit(IDC_OUTPUT_PASSWORD, ES_PASSWORD, {348, 59, 91, 13}),
        Edit(IDC_OUTPUT_MOUNTPOINT, 0, {348, 74, 91, 13}),
        Check(IDC_DISPLAY, Tr("输入显示"), {301, 99, 39, 11}),
        Check(IDC_HEX, Tr("十六进制"), {354, 99, 39, 11}),
        Check(IDC_AUTO_SAVE, Tr("自动保存"), {407, 99, 39, 11}),
        {IDC_RECV_LIST, ControlKind::ListBox, listStyle, {}, {}, {7, 114, 441, 90}},
        Edit(IDC_SEND_TEXT, ES_AUTOHSCROLL, {7, 220, 441, 13}),
        {IDC_PROGRESS_OUTPUT, ControlKind::ProgressBar, 0, {}, {}, {7, 249, 441, 12}},
        Group(Tr("输入"), {8, 3, 286, 89}),
        Label(IDC_STATIC, Tr("端口:"), {19, 33, 23, 9}),
        Label(IDC_STATIC, Tr("波特率:"), {154, 33, 32, 9}),
        Label(IDC_STATIC, "IP:", {19, 48, 15, 9}),
        Label(IDC_STATIC, Tr("端口:"), {154, 47, 23, 9}),
        Label(IDC_STATIC, Tr("用户:"), {19, 63, 23, 9}),
        Label(IDC_STATIC, Tr("密码:"), {154, 63, 23, 9}),
        Label(IDC_STATIC, Tr("接入点:"), {19, 79, 32, 9}),
        Label(IDC_STATIC, Tr("方式:"), {19, 18, 23, 9}),
        Label(IDC_RECV_LABEL, Tr("接收:"), {7, 102, 125, 9}),
        Label(IDC_STATIC, Tr("端口:"), {309, 33, 17, 8}),
        Group(Tr("输出"), {301, 3, 147, 89}),
        Label(IDC_STATIC, Tr("发送:"), {7, 209, 125, 9}),
        Label(IDC_STATIC, "IP:", {309, 17, 15, 9}),
        Label(IDC_STATIC, Tr("用户:"), {309, 48, 23, 9}),
        Label(IDC_STATIC, Tr("密码:"), {309, 63, 23, 9}),
        Label(IDC_STATIC, Tr("接入点:"), {309, 78, 32, 9}),
        Label(IDC_OUTPUT_LABEL, Tr("输出:"), {7, 239, 125, 9}),
        Label(IDC_UPLINK_STATUS, "", {144, 239, 304, 9}, SS_RIGHT),
    };
    return t;
}

DialogTemplate MakeAboutDialogTemplate() {
    DialogTemplate t;
    t.id = IDD_ABOUTBOX;
    t.caption = Tr("关于 Stelvane");
    t.cx = 171;
    t.cy = 92;
    t.fontPointSize = 9;
    // The icon is set apart, since no helper takes an icon resource.
    ControlTemplate icon{IDC_STATIC, ControlKind::Icon, 0, {}, {}, {14, 14, 21, 20}};
    icon.icon = IDR_MAINFRAME;
    t.controls = {
        icon,
        Label(IDC_STATIC, Tr("Stelvane，1.0 版"), {42, 14, 114, 8}),
        Label(IDC_STATIC, Tr("GNSS 差分数据转发"), {42, 26, 114, 8}),
        Label(IDC_BUILD_DATE, "Build Date:", {42, 38, 114, 8}),
        {platform::IDOK, ControlKind::DefPushButton, 0, Tr("确定"), {}, {114, 71, 50, 14}},
    };
    return t;
}

}  // namespace

// Each call builds a new template, so its texts follow a language switched since the last call.
DialogTemplate MainDialogTemplate() {
    return MakeMainDialogTemplate();
}

DialogTemplate AboutDialogTemplate() {
    return MakeAboutDialogTemplate();
}

}  // namespace app
