#include "app/MessageTableList.h"

#include "controls/SystemMetrics.h"
#include "platform/Translate.h"

namespace app {

using namespace platform;

namespace {

constexpr DWORD_PTR kHeadingRow = 1;
constexpr DWORD_PTR kLateRow = 2;
constexpr COLORREF kLateColour = RGB(200, 0, 0);
constexpr COLORREF kHeadingColour = RGB(96, 96, 96);

std::vector<std::string> SplitColumns(const std::string& text) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        columns.push_back(text.substr(start, tab - start));
        if (tab == std::string::npos) return columns;
        start = tab + 1;
    }
}

std::string RowText(const MessageRow& row) {
    return row.label + "\t" + row.count + "\t" + row.interval + "\t" + row.age + "\t" + row.bytes +
           "\t" + (row.late ? Tr("迟到") : "");
}

}  // namespace

const std::vector<double>& CMessageTableList::ColumnStarts() {
    static const std::vector<double> starts = {0.0, 0.42, 0.53, 0.65, 0.77, 0.90};
    return starts;
}

void CMessageTableList::Show(const std::vector<MessageRow>& rows) {
    const int selected = GetCurSel();
    const int top = GetTopIndex();
    ResetContent();
    SetItemData(AddString(Tr("电文\t条数\t间隔\t龄期\t字节\t状态")), kHeadingRow);
    for (const MessageRow& row : rows) {
        const int index = AddString(RowText(row));
        SetItemData(index, row.late ? kLateRow : 0);
    }
    if (selected >= 0 && selected < GetCount()) SetCurSel(selected);
    if (top < GetCount()) SetTopIndex(top);
}

void CMessageTableList::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item || !item->pDC || item->itemID < 0 || item->itemID >= GetCount()) return;
    CDC& dc = *item->pDC;
    const bool selected = (item->itemState & ODS_SELECTED) && item->itemData != kHeadingRow;
    dc.FillSolidRect(item->rcItem, dc.GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    COLORREF colour = dc.GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    if (item->itemData == kHeadingRow) colour = kHeadingColour;
    if (item->itemData == kLateRow && !selected) colour = kLateColour;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(colour);
    const auto columns = SplitColumns(GetText(item->itemID));
    const auto& starts = ColumnStarts();
    const int width = item->rcItem.Width();
    for (std::size_t i = 0; i < columns.size() && i < starts.size(); ++i) {
        CRect cell = item->rcItem;
        cell.left = item->rcItem.left + 2 + static_cast<int>(starts[i] * width);
        if (i + 1 < starts.size()) {
            cell.right = item->rcItem.left + static_cast<int>(starts[i + 1] * width);
        }
        dc.DrawText(columns[i], cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

void CMessageTableList::MeasureItem(MEASUREITEMSTRUCT* item) {
    if (item) item->itemHeight = static_cast<unsigned>(GetSystemMetrics(SM_CYMENUCHECK) + 2);
}

}  // namespace app
