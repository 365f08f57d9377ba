#include "controls/ListBox.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "controls/ListBoxObserver.h"

namespace platform {

void CListBox::Create(const ControlTemplate& entry, NotifySink sink) {
    if (m_rowObserver) m_rowObserver->BeginReset();
    m_rows.clear();
    m_forgotten = 0;
    m_curSel = LB_ERR;
    m_topIndex = 0;
    m_horizontalExtent = 0;
    if (m_rowObserver) m_rowObserver->EndReset();
    CControl::Create(entry, std::move(sink));
}

int CListBox::AddString(std::string text) {
    return InsertString(-1, std::move(text));
}

int CListBox::InsertString(int index, std::string text) {
    if (index < 0) index = GetCount();
    if (index > GetCount()) return LB_ERR;
    if (m_rowObserver) m_rowObserver->BeginInsertRows(index, index);
    if (index < m_forgotten) {
        ++m_forgotten;  // among the forgotten rows: only its place is kept
    } else {
        m_rows.insert(m_rows.begin() + (index - m_forgotten), Row{std::move(text), 0});
    }
    if (m_curSel >= index) ++m_curSel;
    ForgetOldRows();
    if (m_rowObserver) m_rowObserver->EndInsertRows();
    return index;
}

void CListBox::AddRows(int count, const std::function<void(int row, std::string& out)>& text) {
    if (count <= 0) return;
    const int first = GetCount();
    const int last = first + count - 1;
    if (m_rowObserver) m_rowObserver->BeginInsertRows(first, last);
    if (m_retained > 0 && count > m_retained) {
        // Every row now kept is older than the newest m_retained: none is built, and the
        // rows forgotten hand their strings to the new ones, so a busy list allocates nothing.
        const int firstKept = last + 1 - m_retained;
        m_forgotten = firstKept;
        m_rows.resize(static_cast<std::size_t>(m_retained));
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            Row& row = m_rows[i];
            row.text.clear();
            row.data = 0;
            text(firstKept + static_cast<int>(i), row.text);
        }
    } else {
        // No reserve: an exact one per call would reallocate the whole list every time.
        for (int row = first; row <= last; ++row) {
            text(row, m_rows.emplace_back().text);
        }
        ForgetOldRows();
    }
    if (m_rowObserver) m_rowObserver->EndInsertRows();
}

int CListBox::DeleteString(int index) {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    if (m_rowObserver) m_rowObserver->BeginRemoveRows(index, index);
    if (index < m_forgotten) {
        --m_forgotten;
    } else {
        m_rows.erase(m_rows.begin() + (index - m_forgotten));
    }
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
    m_forgotten = 0;
    m_curSel = LB_ERR;
    m_topIndex = 0;
    if (m_rowObserver) m_rowObserver->EndReset();
}

int CListBox::GetText(int index, std::string& text) const {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    const Row* row = Kept(index);
    text = row ? row->text : std::string();
    return static_cast<int>(text.size());
}

std::string CListBox::GetText(int index) const {
    std::string text;
    GetText(index, text);
    return text;
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    if (index < 0 || index >= GetCount()) return LB_ERR;
    if (Row* row = Kept(index)) row->data = data;
    if (m_rowObserver) m_rowObserver->RowChanged(index);
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const {
    if (index < 0 || index >= GetCount()) return 0;
    const Row* row = Kept(index);
    return row ? row->data : 0;
}

void CListBox::SetRetainedRows(int rows) {
    m_retained = std::max(0, rows);
    ForgetOldRows();
}

CListBox::Row* CListBox::Kept(int index) {
    return index < m_forgotten ? nullptr : &m_rows[static_cast<std::size_t>(index - m_forgotten)];
}

const CListBox::Row* CListBox::Kept(int index) const {
    return index < m_forgotten ? nullptr : &m_rows[static_cast<std::size_t>(index - m_forgotten)];
}

void CListBox::ForgetOldRows() {
    // In batches, so that appending stays cheap: up to twice the retained rows are kept.
    const auto retained = static_cast<std::size_t>(m_retained);
    if (m_retained == 0 || m_rows.size() <= 2 * retained) return;
    const auto drop = static_cast<std::ptrdiff_t>(m_rows.size() - retained);
    m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
    m_forgotten += static_cast<int>(drop);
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
