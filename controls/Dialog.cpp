/*
 * Drives a dialog's life. Create binds members through a bind pass of DoDataExchange, adopts or
 * builds one model per template entry and runs OnInitDialog. DoModal adds a view and runs the
 * event loop until EndDialog; DestroyWindow detaches and frees the controls. A thread-local stack
 * of modal dialogs decides which run a Quit may end, so nested dialogs unwind innermost first.
 * Control notifications return through ControlNotified, which switches tab pages and then calls a
 * registered handler or the OK/Cancel defaults.
 */
#include "controls/Dialog.h"

#include <cassert>
#include <stdexcept>

#include "controls/Button.h"
#include "controls/ComboBox.h"
#include "controls/DialogView.h"
#include "controls/Edit.h"
#include "controls/ListBox.h"
#include "controls/MessageBox.h"
#include "controls/ProgressCtrl.h"
#include "controls/Static.h"

namespace platform {

namespace {

// The dialogs in a modal run on this thread, innermost last. A dialog ended while another
// runs above it can leave its run only when the one above has ended.
thread_local std::vector<CDialog*> t_modalStack;

}  // namespace

CDialog::CDialog(DialogTemplate dialogTemplate, EventLoop* loop)
    : MessageTarget(loop), m_template(std::move(dialogTemplate)) {
    // WM_CLOSE and WM_SYSCOMMAND go to virtual hooks, so a derived dialog overrides OnClose or
    // OnSysCommand instead of the message map.
    OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) {
        OnClose();
        return LRESULT{0};
    });
    OnMessage(WM_SYSCOMMAND, [this](WPARAM w, LPARAM l) {
        OnSysCommand(static_cast<UINT>(w), l);
        return LRESULT{0};
    });
}

// The members that DDX_Control bound are gone by now: only the dialog's own models are freed.
CDialog::~CDialog() = default;

BOOL CDialog::Create() {
    assert(Loop().IsInLoopThread() && "a dialog is created on its window thread");
    if (m_created) return FALSE;
    m_created = true;
    m_systemMenu = CMenu{};
    CreateControls();
    OnInitDialog();
    return TRUE;
}

void CDialog::DestroyWindow() {
    // OnDestroy runs before DestroyControls so that it still sees the controls.
    if (!m_created) return;
    OnDestroy();
    DestroyControls();
    m_created = false;
}

int CDialog::DoModal() {
    // A dialog that already exists, through Create or an enclosing DoModal, is refused with -1.
    if (m_created) return -1;
    m_running = true;
    // Clearing m_ended discards an EndDialog made while not running, so each run starts afresh.
    m_ended = false;
    m_result = 0;
    Create();
    t_modalStack.push_back(this);
    std::unique_ptr<DialogView> view;
    // OnInitDialog, run by Create, may already have called EndDialog; then no view is made, the
    // loop is skipped and the result it gave is kept.
    if (!m_ended) {
        view = MakeDialogView(*this);
        if (view) view->Show(*this);
        while (!m_ended) Loop().Run();
    }
    t_modalStack.pop_back();
    if (view) view->Hide(*this);
    view.reset();
    DestroyWindow();
    // Example: with main dialog A under About box B, A.EndDialog during B's run only marks A
    // ended. When B ends, B pops off, finds A ended below it and quits the loop again so A's run
    // can finish.
    m_running = false;
    // A dialog below this one that was ended meanwhile is still inside its run.
    if (!t_modalStack.empty() && t_modalStack.back()->m_ended) Loop().Quit();
    return m_result;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    // When the dialog is not running or has already ended, only the result changes (the latest
    // EndDialog wins) and no Quit is made.
    if (!m_running || m_ended) {
        m_ended = true;
        return;
    }
    m_ended = true;
    // Only the innermost run can be left now; an outer one leaves when the inner ends.
    if (!t_modalStack.empty() && t_modalStack.back() == this) Loop().Quit();
}

CControl* CDialog::GetDlgItem(int id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

CControl* CDialog::ItemAt(std::size_t index) const {
    return index < m_items.size() ? m_items[index] : nullptr;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    assert(Loop().IsInLoopThread() && "controls are touched on the window thread only");
    // The result is always TRUE; a wrong id or kind in an exchange throws instead.
    CDataExchange dx(*this,
                     saveAndValidate ? CDataExchange::Pass::Save : CDataExchange::Pass::Load);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Only a key-down of Enter or Escape is consumed. Each acts as a click on IDOK or IDCANCEL, so
    // a handler registered for those ids takes precedence over OnOK and OnCancel.
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    if (msg->wParam == VK_RETURN) {
        ControlNotified(IDOK, BN_CLICKED);
        return TRUE;
    }
    if (msg->wParam == VK_ESCAPE) {
        ControlNotified(IDCANCEL, BN_CLICKED);
        return TRUE;
    }
    return FALSE;
}

void CDialog::SetIcon(HICON icon, BOOL bigIcon) {
    (bigIcon ? m_bigIcon : m_smallIcon) = icon;
}

void CDialog::ShowTabPage(int page) {
    if (!m_tabs) return;
    m_tabs->SetCurSel(page);
    // The selection is read back, so the shown page follows what the tab control holds rather than
    // the requested page.
    const int shown = m_tabs->GetCurSel();
    const auto& entries = m_template.controls;
    // m_items is in template order, so entry i and control i are the same control. Entries with
    // page -1 keep their visibility. Example: with page 1 shown, the controls of pages 0 and 2 are
    // hidden and those of page 1 are shown.
    for (std::size_t i = 0; i < entries.size() && i < m_items.size(); ++i) {
        if (entries[i].page >= 0)
            m_items[i]->ShowWindow(entries[i].page == shown ? SW_SHOW : SW_HIDE);
    }
}

int CDialog::TabPage() const {
    return m_tabs ? m_tabs->GetCurSel() : -1;
}

void CDialog::ControlNotified(int id, int code) {
    assert(Loop().IsInLoopThread() && "notifications arrive on the window thread");
    // TCN_SELCHANGE from the tab control switches pages first, so the dialog's own handler sees
    // the new page already shown.
    if (code == TCN_SELCHANGE && m_tabs && id == m_tabs->GetDlgCtrlID()) {
        ShowTabPage(m_tabs->GetCurSel());
    }
    const auto it = m_commands.find({id, code});
    if (it != m_commands.end()) {
        const std::function<void()> handler = it->second;  // may re-register while running
        handler();
        return;
    }
    // With no handler registered, only BN_CLICKED of IDOK or IDCANCEL has a default; other
    // notifications are dropped.
    if (code != BN_CLICKED) return;
    if (id == IDOK) OnOK();
    if (id == IDCANCEL) OnCancel();
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // Members are read from the controls before the run ends, so the caller of DoModal sees the
    // user's values.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnClose() {
    OnCancel();
}

void CDialog::OnSysCommand(UINT id, LPARAM) {
    // The low four bits are masked off before comparing, so 0xF061 still counts as SC_CLOSE and
    // reaches OnClose through WM_CLOSE.
    if ((id & 0xFFF0) == SC_CLOSE) SendMessage(WM_CLOSE);
}

void CDialog::OnControlNotification(int id, int code, std::function<void()> handler) {
    // A later registration for the same id and code replaces the earlier handler.
    m_commands[{id, code}] = std::move(handler);
}

void CDialog::Bind(int id, CControl& member) {
    // Binding an id again replaces the earlier member.
    m_bound[id] = &member;
}

void CDialog::CreateControls() {
    // Earlier controls are detached and freed and members are bound anew, so a re-created dialog
    // starts from its template.
    DestroyControls();
    m_bound.clear();
    CDataExchange bind(*this, CDataExchange::Pass::Bind);
    DoDataExchange(&bind);
    const auto sink = [this](int id, int code) { ControlNotified(id, code); };
    for (const ControlTemplate& entry : m_template.controls) {
        CControl* control = nullptr;
        // IDC_STATIC entries never take a bound member and never enter m_byId, so several labels
        // may share that id.
        const auto bound = entry.id == IDC_STATIC ? m_bound.end() : m_bound.find(entry.id);
        if (bound != m_bound.end()) {
            control = bound->second;
            // A member that cannot stand for the entry's kind throws, for example a CEdit bound to
            // a combo box id.
            if (!control->Accepts(entry.kind)) {
                throw std::logic_error("member of the wrong kind for control " +
                                       std::to_string(entry.id));
            }
        } else {
            m_owned.push_back(MakeOwnModel(entry.kind));
            control = m_owned.back().get();
        }
        // Bound and owned controls get the same sink, which routes their notifications into
        // ControlNotified.
        control->Create(entry, sink);
        m_items.push_back(control);
        if (entry.id != IDC_STATIC) m_byId[entry.id] = control;
        // If more than one Tab entry appears, the last one is kept.
        if (entry.kind == ControlKind::Tab) m_tabs = static_cast<CTabCtrl*>(control);
    }
    // Controls on page 0 or on no page are shown, and those on other pages are hidden; without
    // tabs this does nothing.
    ShowTabPage(0);
}

void CDialog::DestroyControls() {
    // Detach drops observer and sink first, so bound members that outlive this step no longer call
    // into the skin or this dialog.
    for (CControl* control : m_items) control->Detach();
    m_items.clear();
    m_byId.clear();
    m_tabs = nullptr;
    // Owned models are freed last, after m_items and m_byId no longer point at them; bound members
    // are not owned and remain.
    m_owned.clear();
}

std::unique_ptr<CControl> CDialog::MakeOwnModel(ControlKind kind) const {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::AutoCheckBox:
            return std::make_unique<CButton>();
        case ControlKind::Edit:
            return std::make_unique<CEdit>();
        case ControlKind::ComboBox:
            return std::make_unique<CComboBox>();
        case ControlKind::ListBox:
            return std::make_unique<CListBox>();
        case ControlKind::ProgressBar:
            return std::make_unique<CProgressCtrl>();
        case ControlKind::Tab:
            return std::make_unique<CTabCtrl>();
        case ControlKind::Label:
        case ControlKind::GroupBox:
        case ControlKind::Icon:
            break;
    }
    // Labels, group boxes and icons fall through to a CStatic model.
    return std::make_unique<CStatic>();
}

}  // namespace platform
