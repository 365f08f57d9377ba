#pragma once
// Dialog data exchange: binds dialog members to controls by id. One pass of DoDataExchange
// either writes members into controls (UpdateData(FALSE)), reads controls into members
// (UpdateData(TRUE)), or, once before the controls are created, only records which member
// wraps which control (DDX_Control). A wrong id or kind is a programming error and throws
// std::logic_error.
#include <string>

#include "common/WindowMessages.h"

namespace platform {

class CDialog;
class CControl;

class CDataExchange {
  public:
    enum class Pass { Bind, Load, Save };

    CDataExchange(CDialog& dialog, Pass pass)
        : m_pDlgWnd(&dialog), m_bSaveAndValidate(pass == Pass::Save), m_pass(pass) {}

    bool IsBindPass() const { return m_pass == Pass::Bind; }

    CDialog* const m_pDlgWnd;
    const BOOL m_bSaveAndValidate;  // TRUE: controls -> members

  private:
    const Pass m_pass;
};

// The member wraps the control of that id.
void DDX_Control(CDataExchange* pDX, int id, CControl& member);
// Current index of a combo box (-1: none).
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
// Window text of an edit, a label or a combo box. Writing into a combo box selects the
// first item that begins with the text, ignoring case, or else puts the text into the edit
// part; reading takes the edit text.
void DDX_Text(CDataExchange* pDX, int id, std::string& text);
// Check state (0 or 1) of a check box.
void DDX_Check(CDataExchange* pDX, int id, int& check);

}  // namespace platform
