/*
 * Builds the probe dialog's template and the dialog that records what reaches it. The template
 * holds one control of each kind, laid out in dialog units, with a group box last. The constructor
 * registers a handler for four notification codes on six interactive controls; each handler
 * appends its (id, code). PreTranslateMessage can let Enter and Escape skip the dialog's own key
 * handling. OnOK, OnCancel, OnClose and OnSysCommand each count or record the call, then pass it
 * to CDialog, so the base behaviour still runs after the record is taken.
 */
#include "tests/gui/ProbeDialog.h"

namespace guitest {

using namespace platform;

// cx, cy and every control rectangle are in dialog units, which the window converts to pixels. The
// group box is kept last so tests can find it by index.
DialogTemplate ProbeTemplate() {
    DialogTemplate t;
    t.caption = "探针";
    t.cx = 200;
    t.cy = 110;
    t.controls = {
        {kButton, ControlKind::PushButton, 0, "按钮", {}, {5, 5, 50, 14}},
        {kCheck, ControlKind::AutoCheckBox, 0, "勾选", {}, {60, 5, 50, 10}},
        {kEdit, ControlKind::Edit, ES_AUTOHSCROLL, {}, {}, {5, 25, 60, 13}},
        {kPassword, ControlKind::Edit, ES_PASSWORD, {}, {}, {70, 25, 60, 13}},
        {kDropList,
         ControlKind::ComboBox,
         CBS_DROPDOWNLIST,
         {},
         {"甲", "乙", "丙"},
         {5, 45, 60, 60}},
        {kDropCombo, ControlKind::ComboBox, CBS_DROPDOWN, {}, {"x1", "y2"}, {70, 45, 60, 60}},
        {kLabel, ControlKind::Label, 0, "标签", {}, {5, 65, 60, 9}},
        {kProgress, ControlKind::ProgressBar, 0, {}, {}, {5, 80, 100, 10}},
        {kRightLabel, ControlKind::Label, SS_RIGHT, {}, {}, {70, 65, 60, 9}},
        {IDC_STATIC, ControlKind::GroupBox, 0, "组", {}, {2, 2, 140, 95}},
    };
    return t;
}

ProbeDialog::ProbeDialog(EventLoop* loop) : CDialog(ProbeTemplate(), loop) {
    // Labels and the progress bar get no handlers, so they never appear in the record. Every code
    // is registered on every listed id, so an unexpected code from a control still shows up.
    for (const int id : {kButton, kCheck, kEdit, kPassword, kDropList, kDropCombo}) {
        for (const int code : {BN_CLICKED, CBN_SELCHANGE, CBN_EDITCHANGE, EN_CHANGE}) {
            OnControlNotification(id, code,
                                  [this, id, code] { notifications.emplace_back(id, code); });
        }
    }
}

BOOL ProbeDialog::PreTranslateMessage(MSG* msg) {
    // Returning FALSE leaves the key unhandled here, so it goes on to the focused control instead
    // of the dialog's Enter and Escape handling.
    if (passDialogKeys && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        return FALSE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void ProbeDialog::OnOK() {
    ++oks;
    CDialog::OnOK();
}

void ProbeDialog::OnCancel() {
    ++cancels;
    CDialog::OnCancel();
}

void ProbeDialog::OnClose() {
    ++closes;
    CDialog::OnClose();
}

void ProbeDialog::OnSysCommand(UINT id, LPARAM lParam) {
    sysCommands.push_back(id);
    CDialog::OnSysCommand(id, lParam);
}

}  // namespace guitest
