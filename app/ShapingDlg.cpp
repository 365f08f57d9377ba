#include "app/ShapingDlg.h"

#include <cmath>

#include "app/ShapingResource.h"
#include "common/TextMark.h"
#include "controls/MessageBox.h"
#include "platform/Text.h"
#include "platform/Translate.h"
#include "rtcm/Geodetic.h"
#include "settings/ShapingSettings.h"

namespace app {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogUnits;
using platform::IDC_STATIC;
using platform::Tr;

namespace {

// The labels that name a field when it cannot be used.
constexpr const char* kMessagesLabel = TrNoop("消息");
constexpr const char* kPositionLabel = TrNoop("位置");
constexpr const char* kAntennaHeightLabel = TrNoop("天线高(米)");
constexpr const char* kEveryLabel = TrNoop("间隔(秒)");
constexpr const char* kAntennaLabel = TrNoop("天线");
constexpr const char* kSetupIdLabel = TrNoop("设置ID");
constexpr const char* kStationIdLabel = TrNoop("基准站ID");

constexpr double kMaxCoordinate = 13743895.3471;  // what 1005/1006 can carry, in metres
constexpr std::size_t kMaxText = 31;              // the longest descriptor text

ControlTemplate Label(const char* text, DialogUnits pos) {
    return {IDC_STATIC, ControlKind::Label, 0, Tr(text), {}, pos};
}

ControlTemplate Edit(int id, DialogUnits pos) {
    return {id, ControlKind::Edit, platform::ES_AUTOHSCROLL, {}, {}, pos};
}

ControlTemplate CheckBox(int id, const char* text, DialogUnits pos) {
    return {id, ControlKind::AutoCheckBox, 0, Tr(text), {}, pos};
}

ControlTemplate Group(const char* text, DialogUnits pos) {
    return {IDC_STATIC, ControlKind::GroupBox, 0, Tr(text), {}, pos};
}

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

std::string Trimmed(const std::string& text) {
    return platform::Trim(text);
}

// A whole number within low..high; an empty text gives `empty`.
std::optional<int> Integer(const std::string& text, int low, int high, std::optional<int> empty) {
    const std::string t = Trimmed(text);
    if (t.empty()) return empty;
    const auto value = settings::ParseDecimal(t);
    if (!value || *value != std::floor(*value) || *value < low || *value > high) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// ECEF as typed, or latitude, longitude and height: a point near the Earth is millions of
// metres from its centre, a latitude and longitude are not.
std::optional<rtcm::Ecef> Position(const std::string& text) {
    const auto triple = settings::ParseTriple(text);
    if (!triple) return std::nullopt;
    rtcm::Ecef p = *triple;
    if (std::hypot(p.x, p.y, p.z) < 1e6) {
        if (std::fabs(p.x) > 90 || std::fabs(p.y) > 180 || std::fabs(p.z) > 1e5)
            return std::nullopt;
        p = rtcm::ToEcef({p.x, p.y, p.z});
        // Kept to the 0.1 mm that 1005/1006 carry, so the field shows what is sent.
        p = {std::round(p.x * 1e4) / 1e4, std::round(p.y * 1e4) / 1e4, std::round(p.z * 1e4) / 1e4};
    }
    if (std::fabs(p.x) > kMaxCoordinate || std::fabs(p.y) > kMaxCoordinate ||
        std::fabs(p.z) > kMaxCoordinate) {
        return std::nullopt;
    }
    return p;
}

std::string Fixed4(double value) {
    return platform::Format("%.4f", value);
}

}  // namespace

ShapingFields FieldsOf(const rtcm::ShapingOptions& o) {
    ShapingFields f;
    f.strMessages = settings::FormatMessageList(o.messages);
    if (o.setPosition) f.strPosition = settings::FormatEcef(o.position);
    f.strAntennaHeight = Fixed4(o.antennaHeight);
    f.strPositionEvery = std::to_string(o.positionEvery);
    if (o.setDescriptors) f.strAntenna = o.antenna;
    f.strSetupId = std::to_string(o.antennaSetupId);
    f.strAntennaSerial = o.antennaSerial;
    f.strReceiverType = o.receiverType;
    f.strFirmware = o.firmware;
    f.strReceiverSerial = o.receiverSerial;
    f.bSend1008 = o.send1008 ? 1 : 0;
    f.strDescriptorEvery = std::to_string(o.descriptorEvery);
    if (o.stationId) f.strStationId = std::to_string(*o.stationId);
    f.bMsm4 = o.msm4 ? 1 : 0;
    f.bDropOther = o.dropOther ? 1 : 0;
    return f;
}

std::optional<rtcm::ShapingOptions> OptionsOf(const ShapingFields& f, const char*& invalid) {
    rtcm::ShapingOptions o;
    const auto fail = [&invalid](const char* label) {
        invalid = label;
        return std::nullopt;
    };
    const auto messages = settings::ParseMessageList(f.strMessages);
    if (!messages) return fail(kMessagesLabel);
    o.messages = *messages;
    if (!Trimmed(f.strPosition).empty()) {
        const auto position = Position(f.strPosition);
        if (!position) return fail(kPositionLabel);
        o.setPosition = true;
        o.position = *position;
    }
    const std::string height = Trimmed(f.strAntennaHeight);
    const auto h = height.empty() ? std::optional<double>(0) : settings::ParseDecimal(height);
    if (!h || *h < 0 || *h > 6.5535) return fail(kAntennaHeightLabel);
    o.antennaHeight = std::round(*h * 1e4) / 1e4;
    const auto positionEvery = Integer(f.strPositionEvery, 1, 3600, 10);
    if (!positionEvery) return fail(kEveryLabel);
    o.positionEvery = *positionEvery;

    const std::string antenna = Trimmed(f.strAntenna);
    o.setDescriptors = !antenna.empty();
    o.antenna = antenna;
    o.antennaSerial = Trimmed(f.strAntennaSerial);
    o.receiverType = Trimmed(f.strReceiverType);
    o.firmware = Trimmed(f.strFirmware);
    o.receiverSerial = Trimmed(f.strReceiverSerial);
    for (const std::string* text :
         {&o.antenna, &o.antennaSerial, &o.receiverType, &o.firmware, &o.receiverSerial}) {
        if (text->size() > kMaxText) return fail(kAntennaLabel);
    }
    const auto setupId = Integer(f.strSetupId, 0, 255, 0);
    if (!setupId) return fail(kSetupIdLabel);
    o.antennaSetupId = *setupId;
    o.send1008 = f.bSend1008 != 0;
    const auto descriptorEvery = Integer(f.strDescriptorEvery, 1, 3600, 10);
    if (!descriptorEvery) return fail(kEveryLabel);
    o.descriptorEvery = *descriptorEvery;

    if (!Trimmed(f.strStationId).empty()) {
        const auto id = Integer(f.strStationId, 0, 4095, std::nullopt);
        if (!id) return fail(kStationIdLabel);
        o.stationId = *id;
    }
    o.msm4 = f.bMsm4 != 0;
    o.dropOther = f.bDropOther != 0;
    return o;
}

CShapingDlg::CShapingDlg(const rtcm::ShapingOptions& options, bool running,
                         platform::EventLoop* loop)
    : CDialog(MakeTemplate(), loop),
      m_fields(FieldsOf(options)),
      m_options(options),
      m_running(running) {}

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

BOOL CShapingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_running) {
        // As the connection options: what a run uses cannot change under it.
        for (int id = IDC_SHAPING_MESSAGES; id <= IDC_SHAPING_DROP_OTHER; ++id) {
            if (platform::CControl* control = GetDlgItem(id)) control->EnableWindow(FALSE);
        }
    }
    return TRUE;
}

void CShapingDlg::OnOK() {
    if (m_running) {
        EndDialog(platform::IDCANCEL);
        return;
    }
    UpdateData(TRUE);
    const char* invalid = nullptr;
    const auto options = OptionsOf(m_fields, invalid);
    if (!options) {
        platform::AfxMessageBox(platform::Format(Tr("%s无效，请检查！"), Tr(invalid)),
                                platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    m_options = *options;
    EndDialog(platform::IDOK);
}

}  // namespace app
