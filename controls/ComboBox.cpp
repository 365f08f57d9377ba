#include "controls/ComboBox.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

unsigned char Fold(char c) {
    return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return Fold(a) == Fold(b); });
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Fold(x) < Fold(y); });
}

}  // namespace

void CComboBox::Create(const ControlTemplate& entry, NotifySink sink) {
    m_items.clear();
    m_curSel = CB_ERR;
    m_editText.clear();
    CControl::Create(entry, std::move(sink));  // the style decides where items go
    for (const auto& item : entry.items) AddString(item);
}

int CComboBox::AddString(const std::string& text) {
    auto at = m_items.end();
    if (IsSorted()) at = std::upper_bound(m_items.begin(), m_items.end(), text, LessIgnoringCase);
    const int index = static_cast<int>(at - m_items.begin());
    m_items.insert(at, text);
    if (m_curSel >= index) ++m_curSel;
    Changed();
    return index;
}

int CComboBox::InsertString(int index, const std::string& text) {
    if (index < 0) index = GetCount();
    if (index > GetCount()) return CB_ERR;
    m_items.insert(m_items.begin() + index, text);
    if (m_curSel >= index) ++m_curSel;
    Changed();
    return index;
}

int CComboBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    m_items.erase(m_items.begin() + index);
    if (m_curSel == index) {
        m_curSel = CB_ERR;
    } else if (m_curSel > index) {
        --m_curSel;
    }
    Changed();
    return GetCount();
}

void CComboBox::ResetContent() {
    m_items.clear();
    m_curSel = CB_ERR;
    if (IsDropDownList()) m_editText.clear();
    Changed();
}

int CComboBox::GetLBText(int index, std::string& text) const {
    if (index < 0 || index >= GetCount()) return CB_ERR;
    text = m_items[index];
    return static_cast<int>(text.size());
}

std::string CComboBox::GetLBText(int index) const {
    std::string text;
    GetLBText(index, text);
    return text;
}

int CComboBox::SetCurSel(int index) {
    const bool valid = index >= 0 && index < GetCount();
    m_curSel = valid ? index : CB_ERR;
    m_editText = valid ? m_items[index] : std::string();
    Changed();
    return valid ? index : CB_ERR;
}

int CComboBox::FindString(int startAfter, const std::string& prefix) const {
    // An empty text would match every item; a member that is empty must stay empty.
    if (prefix.empty() || m_items.empty()) return CB_ERR;
    const int count = GetCount();
    const int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        if (StartsWithIgnoringCase(m_items[i], prefix)) return i;
    }
    return CB_ERR;
}

int CComboBox::SelectString(int startAfter, const std::string& prefix) {
    const int found = FindString(startAfter, prefix);
    return found == CB_ERR ? CB_ERR : SetCurSel(found);
}

std::string CComboBox::GetWindowText() const {
    if (IsDropDownList()) return m_curSel == CB_ERR ? std::string() : m_items[m_curSel];
    return m_editText;
}

void CComboBox::SetWindowText(const std::string& text) {
    if (IsDropDownList()) {
        const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const std::string& item) {
            return item.size() == text.size() && StartsWithIgnoringCase(item, text);
        });
        SetCurSel(it == m_items.end() ? CB_ERR : static_cast<int>(it - m_items.begin()));
        return;
    }
    m_editText = text;
    m_curSel = CB_ERR;
    Changed();
}

void CComboBox::UserSelect(int index) {
    SetCurSel(index);
    Notify(CBN_SELCHANGE);
}

void CComboBox::UserSetText(const std::string& text) {
    if (IsDropDownList()) return;
    SetWindowText(text);
    Notify(CBN_EDITCHANGE);
}

}  // namespace platform
