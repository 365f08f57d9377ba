/*
 * Owner-draws the receive list, each row in the colour stored as its item data, and appends rows
 * through AddColoredLine. DrawItem repaints the background as the action and selection require,
 * picks the text colour with TextColour, and then restores the DC's background mode and text
 * colour.
 */
#include "app/ColorListBox.h"

#include "controls/SystemMetrics.h"

namespace app {

using namespace platform;

namespace {

// The selected row is filled with its own colour, so its text takes the complement to stay
// readable there; that holds in a disabled list too, where only the other rows turn grey.
COLORREF TextColour(COLORREF colour, unsigned state, const CDC& dc) {
    const bool dataLine = colour == kDataLineColour;
    if (state & ODS_SELECTED) {
        // A selected event row, RGB(255, 0, 0), is filled red, and its text takes the inverted
        // colour masked to 24 bits, RGB(0, 255, 255).
        return dataLine ? dc.GetSysColor(COLOR_HIGHLIGHTTEXT) : (~colour & 0x00FFFFFF);
    }
    if (state & ODS_DISABLED) return dc.GetSysColor(COLOR_GRAYTEXT);
    return dataLine ? dc.GetSysColor(COLOR_WINDOWTEXT) : colour;
}

}  // namespace

void CColorListBox::DrawItem(DRAWITEMSTRUCT* item) {
    // An empty list reports itemID as -1, and nothing is drawn then.
    if (!item || !item->pDC || item->itemID < 0) return;
    CDC& dc = *item->pDC;
    const COLORREF colour = static_cast<COLORREF>(item->itemData);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;

    // Only what the action asks for is repainted: a full draw or a selection change fills a
    // selected row, and a deselection clears the row back to the window colour.
    if (selected && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
        dc.FillSolidRect(item->rcItem, colour);
    }
    if (!selected && (item->itemAction & ODA_SELECT)) {
        dc.FillSolidRect(item->rcItem, dc.GetSysColor(COLOR_WINDOW));
    }
    if (item->itemAction & ODA_FOCUS) dc.DrawFocusRect(item->rcItem);

    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(TextColour(colour, item->itemState, dc));

    unsigned format = DT_SINGLELINE | DT_VCENTER;
    if (GetStyle() & LBS_USETABSTOPS) format |= DT_EXPANDTABS;
    const std::string text = GetText(item->itemID);
    CRect rect = item->rcItem;
    // The first call only measures, shrinking rect to the text; the second call draws into it.
    dc.DrawText(text, rect, format | DT_CALCRECT);
    dc.DrawText(text, rect, format);

    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

void CColorListBox::MeasureItem(MEASUREITEMSTRUCT* item) {
    if (item) item->itemHeight = static_cast<unsigned>(GetSystemMetrics(SM_CYMENUCHECK));
}

int CColorListBox::AddColoredLine(const std::string& text, COLORREF colour) {
    const int index = AddString(text);
    if (index >= 0) SetItemData(index, colour);
    // Runs even when AddString fails. It always selects the last row, which scrolls the newest
    // line into view.
    SetCurSel(GetCount() - 1);
    return index;
}

}  // namespace app
