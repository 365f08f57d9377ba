#pragma once
// CDialog: a dialog as a message target holding its control models by id. Lives on the
// thread of its event loop (the window thread) and may be used only there, except
// through the thread-safe SendMessage/PostMessage of its handle.
//
// DoModal creates the controls from the template (into the members that DoDataExchange
// binds with DDX_Control, or into models of its own), calls OnInitDialog, shows the view
// (DialogView.h), and runs the event loop until EndDialog. Notifications of the controls
// go to the handlers registered with OnControlNotification; WM_CLOSE goes to OnClose,
// WM_SYSCOMMAND to OnSysCommand.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/Control.h"
#include "controls/DataExchange.h"
#include "controls/DialogTemplate.h"
#include "controls/Menu.h"
#include "controls/MessageBox.h"
#include "controls/TabCtrl.h"
#include "platform/MessageTarget.h"

namespace platform {

inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr int IDCANCEL = 2;  // IDOK is in MessageBox.h

// A message before it reaches a control (keys only, here).
struct MSG {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class CDialog : public MessageTarget {
  public:
    explicit CDialog(DialogTemplate dialogTemplate, EventLoop* loop = nullptr);
    ~CDialog() override;

    const DialogTemplate& Template() const { return m_template; }

    // Shows the dialog modally: Create, the view, the loop until EndDialog, DestroyWindow.
    // Returns the EndDialog result, or -1 when the dialog already exists. Dialogs may nest
    // (the About box over the main dialog).
    int DoModal();
    // Without a view or a run of its own (the service's way, and the tests'): creates the
    // controls and runs OnInitDialog. FALSE when the dialog already exists.
    BOOL Create();
    // Runs OnDestroy and lets the controls go (members keep their last state).
    void DestroyWindow();
    bool IsCreated() const { return m_created; }
    // Ends the modal run after the current handler returns. Safe while not running (the
    // next DoModal then starts afresh).
    void EndDialog(int result);
    bool IsRunning() const { return m_running; }

    // The control of an id, or null (before DoModal has created the controls, or no such id).
    CControl* GetDlgItem(int id) const;
    // The control of template entry index, id-less labels included; null when out of range.
    CControl* ItemAt(std::size_t index) const;

    // Selects the page of the dialog's tab control (a dialog has at most one) and shows the
    // controls of that page, hiding those of the others. The user's choice of a tab does
    // this before the dialog's own TCN_SELCHANGE handler runs; Create shows the first page.
    void ShowTabPage(int page);
    // The selected page, or -1 for a dialog without tabs.
    int TabPage() const;

    // FALSE: members -> controls; TRUE: controls -> members. Returns TRUE.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Keyboard processing before a key reaches the focused control. TRUE: consumed. The
    // base presses OK for Enter and Cancel for Escape; the skin leaves a key it gets back
    // (FALSE) to the focused control as an ordinary key, and applies no dialog keys of its own.
    virtual BOOL PreTranslateMessage(MSG* msg);

    CMenu* GetSystemMenu() { return &m_systemMenu; }
    void SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const { return bigIcon ? m_bigIcon : m_smallIcon; }

    // Dispatches a control's notification to its registered handler; BN_CLICKED of IDOK
    // and IDCANCEL without one goes to OnOK / OnCancel.
    void ControlNotified(int id, int code);

  protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    // The base exchanges members into the controls (UpdateData(FALSE)) and returns TRUE.
    virtual BOOL OnInitDialog();
    virtual void OnOK();      // UpdateData(TRUE), EndDialog(IDOK)
    virtual void OnCancel();  // EndDialog(IDCANCEL)
    virtual void OnClose();   // OnCancel()
    // SC_CLOSE sends WM_CLOSE; other commands do nothing.
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    // The window is about to go (after the modal run and its view); the controls still exist.
    virtual void OnDestroy() {}

    // The message map for controls: handler for a notification code of a control id.
    void OnControlNotification(int id, int code, std::function<void()> handler);
    void OnBnClicked(int id, std::function<void()> handler) {
        OnControlNotification(id, BN_CLICKED, std::move(handler));
    }
    void OnCbnSelchange(int id, std::function<void()> handler) {
        OnControlNotification(id, CBN_SELCHANGE, std::move(handler));
    }

  private:
    friend void DDX_Control(CDataExchange* pDX, int id, CControl& member);

    void Bind(int id, CControl& member);
    void CreateControls();
    void DestroyControls();
    std::unique_ptr<CControl> MakeOwnModel(ControlKind kind) const;

    DialogTemplate m_template;
    std::map<int, CControl*> m_bound;                // from DDX_Control
    std::vector<std::unique_ptr<CControl>> m_owned;  // controls no member wraps
    std::vector<CControl*> m_items;                  // per template entry
    std::map<int, CControl*> m_byId;
    CTabCtrl* m_tabs = nullptr;
    std::map<std::pair<int, int>, std::function<void()>> m_commands;
    CMenu m_systemMenu;
    HICON m_bigIcon = 0;
    HICON m_smallIcon = 0;
    bool m_created = false;
    bool m_running = false;
    bool m_ended = false;
    int m_result = 0;
};

}  // namespace platform
