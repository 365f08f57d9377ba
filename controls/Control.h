#pragma once
// CControl: the state of one control of a dialog, without any widget. Base of the control
// models. Owned by the dialog (a member of the dialog class, or kept by CDialog for the
// controls no member wraps). Window thread only.
//
// Two listeners, both optional: the observer (the skin) hears every change of state, so a
// widget can show the model at once; the dialog hears notifications (BN_CLICKED,
// CBN_SELCHANGE) caused by the user, which the skin feeds in through the User* methods.
#include <cstdint>
#include <functional>
#include <string>

#include "common/WindowMessages.h"
#include "controls/DialogTemplate.h"

namespace platform {

using DWORD_PTR = std::uintptr_t;

// Notification codes.
inline constexpr int BN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_EDITCHANGE = 5;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int EN_CHANGE = 0x0300;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

class CControl {
  public:
    using Observer = std::function<void()>;
    using NotifySink = std::function<void(int id, int code)>;

    CControl() = default;
    virtual ~CControl() = default;
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // Called by the dialog when it creates the control: takes id, kind, style and text (and,
    // in derived classes, the items) from the template, discarding earlier state.
    virtual void Create(const ControlTemplate& entry, NotifySink sink);
    // Called by the dialog when its window goes: forgets the observer and the dialog; the
    // state stays readable.
    void Detach();
    // Whether this model class can stand for a control of that kind.
    virtual bool Accepts(ControlKind kind) const = 0;

    int GetDlgCtrlID() const { return m_id; }
    ControlKind Kind() const { return m_kind; }
    unsigned GetStyle() const { return m_style; }

    // Returns nonzero when the control was disabled before, as the framework does.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const { return m_enabled; }
    // SW_HIDE or SW_SHOW; returns nonzero when the control was visible before.
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const { return m_visible; }

    virtual void SetWindowText(const std::string& text);
    virtual std::string GetWindowText() const { return m_text; }

    // Replaces the observer; an empty function removes it.
    void SetObserver(Observer observer) { m_observer = std::move(observer); }

  protected:
    void Changed() const;
    void Notify(int code) const;

  private:
    int m_id = IDC_STATIC;
    ControlKind m_kind = ControlKind::Label;
    unsigned m_style = 0;
    BOOL m_enabled = TRUE;
    BOOL m_visible = TRUE;
    std::string m_text;
    Observer m_observer;
    NotifySink m_sink;
};

}  // namespace platform
