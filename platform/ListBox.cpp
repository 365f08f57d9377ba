#include "platform/ListBox.h"

#include <algorithm>

#include "platform/ListBoxObserver.h"

namespace platform {

void CListBox::Create(const ControlTemplate& entry, NotifySink sink) {
    if (m_rowObserver) m_rowObserver->BeginReset();
    m_rows.clear();
    m_curSel = LB_ERR;
    m_topIndex = 0;
    m_horizontalExtent = 0;
    if (m_rowObserver) m_rowObserver->EndReset();
    CControl::Create(entry, std::move(sink));
}

int CListBox::AddString(const std::string& text) {
    return InsertString(-1, text);
}

int CListBox::InsertString(int index, const std::string& text) {
    if (index < 0) index = GetCount();
    if (index > GetCount()) return LB_ERR;
    if (m_rowObserver) m_rowObserver->BeginInsertRows(index, index);
    m_rows.insert(m_rows.begin() + index, Row{text, 0});
    if (m_curSel >= index) ++m_curSel;
    if (m_rowObserver) m_rowObserver->EndInsertRows();
    return index;
}

int CListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    if (m_rowObserver) m_rowObserver->BeginRemoveRows(index, index);
    m_rows.erase(m_rows.begin() + index);
    if (m_curSel == index) {
        m_curSel = LB_ERR;
    } else if (m_curSel > index) {
        --m_curSel;
    }
    m_topIndex = std::clamp(m_topIndex, 0, std::max(0, GetCount() - 1));
    if (m_rowObserver) m_rowObserver->EndRemoveRows();
    return GetCount();
}

void CListBox::ResetContent() {
    if (m_rowObserver) m_rowObserver->BeginReset();
    m_rows.clear();
    m_curSel = LB_ERR;
    m_topIndex = 0;
    if (m_rowObserver) m_rowObserver->EndReset();
}

int CListBox::GetText(int index, std::string& text) const {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    text = m_rows[index].text;
    return static_cast<int>(text.size());
}

std::string CListBox::GetText(int index) const {
    std::string text;
    GetText(index, text);
    return text;
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    m_rows[index].data = data;
    if (m_rowObserver) m_rowObserver->RowChanged(index);
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
    return (index < 0 || index >= GetCount()) ? 0 : m_rows[index].data;
}

int CListBox::SetCurSel(int index) {
    const bool valid = index >= 0 && index < GetCount();
    SelectRow(valid ? index : LB_ERR);
    return (valid || index == -1) ? index : LB_ERR;
}

void CListBox::SelectRow(int index) {
    m_curSel = index;
    if (m_rowObserver) m_rowObserver->SelectionChanged(index);
}

int CListBox::SetTopIndex(int index) {
    if (index < 0 || index >= std::max(1, GetCount())) return LB_ERR;
    m_topIndex = index;
    if (m_rowObserver) m_rowObserver->TopIndexChanged(index);
    return 0;
}

void CListBox::SetHorizontalExtent(int pixels) {
    m_horizontalExtent = std::max(0, pixels);
    if (m_rowObserver) m_rowObserver->HorizontalExtentChanged(m_horizontalExtent);
}

void CListBox::DrawItem(DRAWITEMSTRUCT*) {}

void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}

void CListBox::UserSelect(int index) {
    SetCurSel(index);
    Notify(LBN_SELCHANGE);
}

}  // namespace platform
