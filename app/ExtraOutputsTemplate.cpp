#include "app/ExtraOutputsTemplate.h"

#include <string>

#include "app/ExtraOutputsResource.h"
#include "platform/Dialog.h"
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

ControlTemplate Label(int id, std::string text, DialogUnits pos) {
    return {id, ControlKind::Label, 0, std::move(text), {}, pos};
}

ControlTemplate Edit(int id, unsigned style, DialogUnits pos) {
    return {id, ControlKind::Edit, style | platform::ES_AUTOHSCROLL, {}, {}, pos};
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
    t.controls.push_back(Label(id(ExtraField::kState), "", {98, y + 30, 150, 8}));
    t.controls.push_back(Label(id(ExtraField::kSent), "", {252, y + 30, 100, 8}));
    t.controls.push_back(Label(id(ExtraField::kDropped), "", {356, y + 30, 98, 8}));
    t.controls.push_back(Label(id(ExtraField::kLastText), "", {14, y + 42, 440, 8}));
}

DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.id = IDD_EXTRA_OUTPUTS;
    t.caption = Tr("更多输出");
    t.cx = 466;
    t.cy = 262;
    for (std::size_t row = 0; row < settings::ExtraSettings::kMaxOutputs; ++row) AddRow(t, row);
    t.controls.push_back(
        {platform::IDOK, ControlKind::DefPushButton, 0, Tr("确定"), {}, {338, 242, 58, 14}});
    t.controls.push_back(
        {platform::IDCANCEL, ControlKind::PushButton, 0, Tr("取消"), {}, {401, 242, 58, 14}});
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
