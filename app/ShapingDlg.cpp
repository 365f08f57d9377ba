/*
 * Builds the shaping dialog's template in code, then carries one output's options through text
 * fields. The constructor turns the given options into ShapingFields, DoDataExchange binds each
 * field to its control, and OnOK reads the fields back and parses them with OptionsOf. A field
 * that cannot be parsed keeps the dialog open with a warning that names it. While a run is going,
 * the shaping controls are disabled and OK ends the dialog as IDCANCEL, so Options() still holds
 * what was passed in.
 */
#include "app/ShapingDlg.h"

#include "app/ControlRange.h"
#include "app/ShapingResource.h"
#include "controls/MessageBox.h"
#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogUnits;
using platform::IDC_STATIC;
using platform::Tr;

namespace {

using settings::kAntennaHeightLabel;
using settings::kAntennaLabel;
using settings::kEveryLabel;
using settings::kMessagesLabel;
using settings::kPositionLabel;
using settings::kSetupIdLabel;
using settings::kStationIdLabel;

// Every label gets IDC_STATIC. Its text goes through Tr here, so strings that call sites mark with
// TrNoop are translated when the template is built.
ControlTemplate Label(const char* text, DialogUnits pos) {
    return {IDC_STATIC, ControlKind::Label, 0, Tr(text), {}, pos};
}

// ES_AUTOHSCROLL lets typed text scroll past the box's width, which long position or antenna
// strings need in these single-line fields.
ControlTemplate Edit(int id, DialogUnits pos) {
    return {id, ControlKind::Edit, platform::ES_AUTOHSCROLL, {}, {}, pos};
}

ControlTemplate CheckBox(int id, const char* text, DialogUnits pos) {
    return {id, ControlKind::AutoCheckBox, 0, Tr(text), {}, pos};
}

ControlTemplate Group(const char* text, DialogUnits pos) {
    return {IDC_STATIC, ControlKind::GroupBox, 0, Tr(text), {}, pos};
}

// Positions are dialog units {x, y, width, height} inside a 300 by 232 box. Each group box is
// sized to enclose its rows: for example, the position group spans y 32 to 88 and holds rows at
// 44, 58 and 70.
platform::DialogTemplate MakeTemplate() {
    platform::DialogTemplate t;
    t.id = IDD_SHAPING;
    t.caption = Tr("输出整形");
    t.cx = 300;
    t.cy = 232;
    auto& c = t.controls;
    c.push_back(Label(kMessagesLabel, {7, 9, 40, 8}));
    c.push_back(Edit(IDC_SHAPING_MESSAGES, {60, 7, 233, 12}));
    c.push_back(Label(TrNoop("(消息编号以空格分隔，留空则全部发送)"), {60, 21, 233, 8}));

    c.push_back(Group(TrNoop("基准站位置 (留空则转发数据流中的1005/1006)"), {7, 32, 286, 56}));
    c.push_back(Label(kPositionLabel, {14, 46, 44, 8}));
    c.push_back(Edit(IDC_SHAPING_POSITION, {60, 44, 226, 12}));
    c.push_back(Label(TrNoop("(ECEF X Y Z，单位米；或纬度 经度 椭球高)"), {60, 58, 226, 8}));
    c.push_back(Label(kAntennaHeightLabel, {14, 72, 44, 8}));
    c.push_back(Edit(IDC_SHAPING_ANTENNA_HEIGHT, {60, 70, 44, 12}));
    c.push_back(Label(kEveryLabel, {112, 72, 36, 8}));
    c.push_back(Edit(IDC_SHAPING_POSITION_EVERY, {150, 70, 30, 12}));

    c.push_back(
        Group(TrNoop("天线与接收机 (留空则转发数据流中的1007/1008/1033)"), {7, 92, 286, 76}));
    c.push_back(Label(kAntennaLabel, {14, 106, 44, 8}));
    c.push_back(Edit(IDC_SHAPING_ANTENNA, {60, 104, 130, 12}));
    c.push_back(Label(kSetupIdLabel, {196, 106, 32, 8}));
    c.push_back(Edit(IDC_SHAPING_SETUP_ID, {230, 104, 30, 12}));
    c.push_back(Label(TrNoop("天线序列号"), {14, 122, 44, 8}));
    c.push_back(Edit(IDC_SHAPING_ANTENNA_SERIAL, {60, 120, 80, 12}));
    c.push_back(Label(TrNoop("接收机类型"), {146, 122, 48, 8}));
    c.push_back(Edit(IDC_SHAPING_RECEIVER_TYPE, {196, 120, 90, 12}));
    c.push_back(Label(TrNoop("固件版本"), {14, 138, 44, 8}));
    c.push_back(Edit(IDC_SHAPING_FIRMWARE, {60, 136, 80, 12}));
    c.push_back(Label(TrNoop("接收机序列号"), {146, 138, 48, 8}));
    c.push_back(Edit(IDC_SHAPING_RECEIVER_SERIAL, {196, 136, 90, 12}));
    c.push_back(CheckBox(IDC_SHAPING_SEND_1008, TrNoop("同时发送1008"), {14, 152, 90, 12}));
    c.push_back(Label(kEveryLabel, {112, 154, 36, 8}));
    c.push_back(Edit(IDC_SHAPING_DESCRIPTOR_EVERY, {150, 152, 30, 12}));

    c.push_back(Label(kStationIdLabel, {7, 176, 50, 8}));
    c.push_back(Edit(IDC_SHAPING_STATION_ID, {60, 174, 40, 12}));
    c.push_back(Label(TrNoop("(留空则不修改)"), {104, 176, 100, 8}));
    c.push_back(CheckBox(IDC_SHAPING_MSM4, TrNoop("MSM5/6/7转为MSM4"), {7, 192, 110, 12}));
    c.push_back(
        CheckBox(IDC_SHAPING_DROP_OTHER, TrNoop("丢弃RTCM以外的数据"), {120, 192, 120, 12}));
    c.push_back(
        {platform::IDOK, ControlKind::DefPushButton, 0, Tr("确定"), {}, {174, 212, 56, 14}});
    c.push_back(
        {platform::IDCANCEL, ControlKind::PushButton, 0, Tr("取消"), {}, {237, 212, 56, 14}});
    return t;
}

}  // namespace

// m_fields and m_options both start from the given options. The dialog therefore opens showing
// them, and a cancelled or read-only dialog hands them back unchanged.
CShapingDlg::CShapingDlg(const rtcm::ShapingOptions& options, bool running,
                         platform::EventLoop* loop)
    : CDialog(MakeTemplate(), loop),
      m_fields(FieldsOf(options)),
      m_options(options),
      m_running(running) {}

// The same bindings run in both directions. UpdateData(TRUE) in OnOK reads every control into
// m_fields, and the initial exchange fills the controls from them.
void CShapingDlg::DoDataExchange(platform::CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    ShapingFields& f = m_fields;
    platform::DDX_Text(pDX, IDC_SHAPING_MESSAGES, f.strMessages);
    platform::DDX_Text(pDX, IDC_SHAPING_POSITION, f.strPosition);
    platform::DDX_Text(pDX, IDC_SHAPING_ANTENNA_HEIGHT, f.strAntennaHeight);
    platform::DDX_Text(pDX, IDC_SHAPING_POSITION_EVERY, f.strPositionEvery);
    platform::DDX_Text(pDX, IDC_SHAPING_ANTENNA, f.strAntenna);
    platform::DDX_Text(pDX, IDC_SHAPING_SETUP_ID, f.strSetupId);
    platform::DDX_Text(pDX, IDC_SHAPING_ANTENNA_SERIAL, f.strAntennaSerial);
    platform::DDX_Text(pDX, IDC_SHAPING_RECEIVER_TYPE, f.strReceiverType);
    platform::DDX_Text(pDX, IDC_SHAPING_FIRMWARE, f.strFirmware);
    platform::DDX_Text(pDX, IDC_SHAPING_RECEIVER_SERIAL, f.strReceiverSerial);
    platform::DDX_Check(pDX, IDC_SHAPING_SEND_1008, f.bSend1008);
    platform::DDX_Text(pDX, IDC_SHAPING_DESCRIPTOR_EVERY, f.strDescriptorEvery);
    platform::DDX_Text(pDX, IDC_SHAPING_STATION_ID, f.strStationId);
    platform::DDX_Check(pDX, IDC_SHAPING_MSM4, f.bMsm4);
    platform::DDX_Check(pDX, IDC_SHAPING_DROP_OTHER, f.bDropOther);
}

// Returning TRUE leaves the choice of the focused control to the dialog.
BOOL CShapingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // As the connection options: what a run uses cannot change under it.
    if (m_running) DisableControlRange(*this, IDC_SHAPING_MESSAGES, IDC_SHAPING_DROP_OTHER);
    return TRUE;
}

// Fields typed while running are never parsed or kept. The caller receives IDCANCEL, so anyone
// reading Options() only after IDOK keeps the old options.
void CShapingDlg::OnOK() {
    if (m_running) {
        EndDialog(platform::IDCANCEL);
        return;
    }
    UpdateData(TRUE);
    const char* invalid = nullptr;
    // On failure, OptionsOf leaves invalid naming the rejected field's label, which is translated
    // for the warning.
    const auto options = OptionsOf(m_fields, invalid);
    if (!options) {
        platform::AfxMessageBox(platform::Format(Tr("%s无效，请检查！"), Tr(invalid)),
                                platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // m_options is replaced only once every field has parsed, so a rejected OK leaves the previous
    // options intact.
    m_options = *options;
    EndDialog(platform::IDOK);
}

}  // namespace app
