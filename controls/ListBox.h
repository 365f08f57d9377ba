#pragma once
// CListBox: a single-selection list of texts, each with an item data value, not sorted.
// Owner-drawn lists (LBS_OWNERDRAWVARIABLE) paint through DrawItem and size rows through
// MeasureItem, which derived classes override. Window thread only.
//
// The list may hold many thousands of rows: a view reads them by index (GetCount, GetText,
// GetItemData) and follows the row-level notifications of ListBoxObserver. Where nobody
// looks at the rows (the service), SetRetainedRows lets it forget all but the newest ones.
#include <functional>
#include <string>
#include <vector>

#include "controls/Control.h"
#include "controls/OwnerDraw.h"

namespace platform {

class ListBoxObserver;

inline constexpr int LB_ERR = -1;

class CListBox : public CControl {
  public:
    bool Accepts(ControlKind kind) const override { return kind == ControlKind::ListBox; }
    void Create(const ControlTemplate& entry, NotifySink sink) override;

    // Appends; returns the new row's index.
    int AddString(std::string text);
    // Appends count rows with one notification; text(row, out) writes the new row's text by
    // its index into an empty out, and is asked only for the rows the list keeps (see
    // SetRetainedRows). out may be a forgotten row's string, so its storage is reused.
    void AddRows(int count, const std::function<void(int row, std::string& out)>& text);
    // Inserts at index (-1: the end); LB_ERR for an index beyond the end.
    int InsertString(int index, std::string text);
    // Returns the number of rows left, or LB_ERR for a bad index.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return m_forgotten + static_cast<int>(m_rows.size()); }
    // The row's text (text untouched and LB_ERR for a bad index); returns its length.
    int GetText(int index, std::string& text) const;
    std::string GetText(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    // The row's data, or 0 for a bad index.
    DWORD_PTR GetItemData(int index) const;

    int GetCurSel() const { return m_curSel; }
    // Selects index; -1 or a bad index clears the selection (LB_ERR for a bad index).
    int SetCurSel(int index);
    int GetTopIndex() const { return m_topIndex; }
    int SetTopIndex(int index);
    void SetHorizontalExtent(int pixels);
    int GetHorizontalExtent() const { return m_horizontalExtent; }

    bool IsOwnerDrawn() const { return (GetStyle() & LBS_OWNERDRAWVARIABLE) != 0; }
    // Owner drawing; the base draws and measures nothing.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);

    // The user selected a row: selects it, then LBN_SELCHANGE reaches the dialog.
    void UserSelect(int index);

    // Keeps the text and data of the newest 'rows' rows at least (0: of every row, the
    // default). Older rows still count and keep their places, but read as empty text with
    // data 0, and changing one changes nothing. For a list nobody reads beyond its newest
    // rows: code that looks further back finds nothing there.
    void SetRetainedRows(int rows);

    // Null removes it. The observer must outlive the list or be removed first.
    void SetRowObserver(ListBoxObserver* observer) { m_rowObserver = observer; }

  private:
    struct Row {
        std::string text;
        DWORD_PTR data = 0;
    };

    void SelectRow(int index);
    // The row at index, or null for a forgotten one (index must be valid).
    Row* Kept(int index);
    const Row* Kept(int index) const;
    void ForgetOldRows();

    std::vector<Row> m_rows;  // the rows from index m_forgotten on
    int m_forgotten = 0;
    int m_retained = 0;
    int m_curSel = LB_ERR;
    int m_topIndex = 0;
    int m_horizontalExtent = 0;
    ListBoxObserver* m_rowObserver = nullptr;
};

}  // namespace platform
