#pragma once
// CColorListBox: the receive list. Each row's item data is its colour: 0 draws the row in
// the system colours (a data line), any other value in that colour (RGB(255, 0, 0) for an
// event line). Window thread only.
#include <string>

#include "controls/ColorRef.h"
#include "controls/ListBox.h"

namespace app {

inline constexpr platform::COLORREF kDataLineColour = 0;
inline constexpr platform::COLORREF kEventLineColour = platform::RGB(255, 0, 0);

class CColorListBox : public platform::CListBox {
  public:
    void DrawItem(platform::DRAWITEMSTRUCT* item) override;
    // Every row is as high as a menu check mark (SM_CYMENUCHECK).
    void MeasureItem(platform::MEASUREITEMSTRUCT* item) override;

    // Appends a row in a colour and selects the last row; returns the row or LB_ERR.
    int AddColoredLine(const std::string& text, platform::COLORREF colour);
};

}  // namespace app
