/*
 * Implements the DDX_* exchanges for one CDataExchange pass. The bind pass only records members
 * through DDX_Control. The load and save passes look the control up by id and copy in the
 * direction m_bSaveAndValidate gives. A missing control, or one of the wrong model class, throws
 * std::logic_error naming the id.
 */
#include "controls/DataExchange.h"

#include <stdexcept>

#include "controls/Button.h"
#include "controls/ComboBox.h"
#include "controls/Dialog.h"

namespace platform {

namespace {

[[noreturn]] void Fail(const char* what, int id) {
    throw std::logic_error(std::string(what) + " for control " + std::to_string(id));
}

CControl& Item(CDataExchange* pDX, int id) {
    CControl* control = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!control) Fail("data exchange without a control", id);
    return *control;
}

template <class T>
T& ItemAs(CDataExchange* pDX, int id, const char* what) {
    // The dynamic_cast checks the model class, so an id of the wrong kind fails here instead of
    // being misread.
    auto* control = dynamic_cast<T*>(&Item(pDX, id));
    if (!control) Fail(what, id);
    return *control;
}

}  // namespace

void DDX_Control(CDataExchange* pDX, int id, CControl& member) {
    if (pDX->IsBindPass()) pDX->m_pDlgWnd->Bind(id, member);
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
    if (pDX->IsBindPass()) return;
    auto& combo = ItemAs<CComboBox>(pDX, id, "an index exchange needs a combo box");
    if (pDX->m_bSaveAndValidate) {
        index = combo.GetCurSel();
    } else {
        combo.SetCurSel(index);
    }
}

void DDX_Text(CDataExchange* pDX, int id, std::string& text) {
    if (pDX->IsBindPass()) return;
    CControl& control = Item(pDX, id);
    if (pDX->m_bSaveAndValidate) {
        text = control.GetWindowText();
        return;
    }
    if (auto* combo = dynamic_cast<CComboBox*>(&control)) {
        // A combo first tries a case-insensitive prefix match among its items. Only when none
        // matches does the text go to SetWindowText, which in a drop-down list selects an equal
        // item or none.
        if (combo->SelectString(-1, text) == CB_ERR) combo->SetWindowText(text);
        return;
    }
    control.SetWindowText(text);
}

void DDX_Check(CDataExchange* pDX, int id, int& check) {
    if (pDX->IsBindPass()) return;
    auto& button = ItemAs<CButton>(pDX, id, "a check exchange needs a button");
    if (pDX->m_bSaveAndValidate) {
        check = button.GetCheck();
    } else {
        button.SetCheck(check);
    }
}

}  // namespace platform
