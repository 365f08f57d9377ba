#pragma once
// CDC: the drawing interface owner-drawn controls paint through. The skin implements it
// on its painter; tests implement it with a recorder. Used on the window thread only,
// for the duration of one paint call.
#include <string>

#include "controls/ColorRef.h"
#include "controls/Rect.h"

namespace platform {

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// DrawText flags.
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_EXPANDTABS = 0x0040;
inline constexpr unsigned DT_CALCRECT = 0x0400;

// System colour indexes.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_GRAYTEXT = 17;

class CDC {
  public:
    virtual ~CDC() = default;

    virtual void FillSolidRect(const CRect& rect, COLORREF colour) = 0;
    // Both return the previous value.
    virtual COLORREF SetTextColor(COLORREF colour) = 0;
    virtual int SetBkMode(int mode) = 0;
    // Draws text in rect with the DT_* flags and returns the text height. With DT_CALCRECT
    // it draws nothing and sets rect's right and bottom to the text's extent instead.
    virtual int DrawText(const std::string& text, CRect& rect, unsigned format) = 0;
    // Inverts a dotted frame: drawing it twice removes it.
    virtual void DrawFocusRect(const CRect& rect) = 0;
    // The colour of a COLOR_* index in the current theme.
    virtual COLORREF GetSysColor(int index) const = 0;
};

}  // namespace platform
