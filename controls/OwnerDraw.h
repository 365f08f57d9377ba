#pragma once
// What an owner-drawn list hands to DrawItem and MeasureItem for one row.
#include "controls/Control.h"
#include "controls/DC.h"

namespace platform {

// itemAction bits.
inline constexpr unsigned ODA_DRAWENTIRE = 0x0001;
inline constexpr unsigned ODA_SELECT = 0x0002;
inline constexpr unsigned ODA_FOCUS = 0x0004;
// itemState bits.
inline constexpr unsigned ODS_SELECTED = 0x0001;
inline constexpr unsigned ODS_DISABLED = 0x0004;
inline constexpr unsigned ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    int itemID = -1;  // the row; -1 when an empty list is drawn
    unsigned itemAction = ODA_DRAWENTIRE;
    unsigned itemState = 0;
    CDC* pDC = nullptr;
    CRect rcItem;
    DWORD_PTR itemData = 0;
};

struct MEASUREITEMSTRUCT {
    int itemID = -1;
    unsigned itemWidth = 0;
    unsigned itemHeight = 0;
    DWORD_PTR itemData = 0;
};

}  // namespace platform
