#pragma once
// CComboBox: a drop-down list (CBS_DROPDOWNLIST, no edit part) or a drop-down combo
// (CBS_DROPDOWN, an edit part plus a list), sorted (CBS_SORT) or not. Window thread only.
// Items are narrow UTF-8 texts; comparisons ignore the case of ASCII letters.
#include <string>
#include <vector>

#include "controls/Control.h"

namespace platform {

inline constexpr int CB_ERR = -1;

class CComboBox : public CControl {
  public:
    bool Accepts(ControlKind kind) const override { return kind == ControlKind::ComboBox; }
    // Also adds the template's items, in template order (sorted when CBS_SORT).
    void Create(const ControlTemplate& entry, NotifySink sink) override;

    bool IsDropDownList() const { return (GetStyle() & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST; }
    bool IsSorted() const { return (GetStyle() & CBS_SORT) != 0; }

    // Adds at the end, or at its sorted place (after equal items) when sorted; returns the index.
    int AddString(const std::string& text);
    // Inserts at index (-1: the end) without sorting; CB_ERR for an index beyond the end.
    int InsertString(int index, const std::string& text);
    // Returns the number of items left, or CB_ERR for a bad index.
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<std::string>& Items() const { return m_items; }
    // The item's text, or CB_ERR (text untouched) for a bad index; returns its length.
    int GetLBText(int index, std::string& text) const;
    std::string GetLBText(int index) const;

    int GetCurSel() const { return m_curSel; }
    // Selects index (its text becomes the edit text); -1 or a bad index clears the
    // selection and the edit text and returns CB_ERR.
    int SetCurSel(int index);

    // The first item, searching after startAfter (-1: from the top) and wrapping around,
    // that begins with prefix, ignoring case. An empty prefix matches nothing.
    int FindString(int startAfter, const std::string& prefix) const;
    // FindString, then selects what it found; CB_ERR when nothing matched (selection kept).
    int SelectString(int startAfter, const std::string& prefix);

    // The edit text (drop-down combo) or the selected item's text (drop-down list).
    std::string GetWindowText() const override;
    // Drop-down combo: the edit text becomes text and no item stays selected. Drop-down
    // list: selects the item equal to text (ignoring case), else none.
    void SetWindowText(const std::string& text) override;

    // The user picked an item: selects it, then CBN_SELCHANGE reaches the dialog.
    void UserSelect(int index);
    // The user typed into the edit part: the text changes, the selection goes, and
    // CBN_EDITCHANGE reaches the dialog.
    void UserSetText(const std::string& text);

  private:
    std::vector<std::string> m_items;
    int m_curSel = CB_ERR;
    std::string m_editText;
};

}  // namespace platform
