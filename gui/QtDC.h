#pragma once
// The drawing interface of owner-drawn controls, on a QPainter. Lives for one paint call on
// the GUI thread; the painter, its font and the palette belong to the caller and must
// outlive it. The painter's state is restored when the QtDC goes.
#include <QPalette>

#include "controls/DC.h"

class QPainter;

namespace gui {

class QtDC final : public platform::CDC {
  public:
    // enabled: which palette group the system colours come from.
    QtDC(QPainter& painter, const QPalette& palette, bool enabled = true);
    ~QtDC() override;
    QtDC(const QtDC&) = delete;
    QtDC& operator=(const QtDC&) = delete;

    void FillSolidRect(const platform::CRect& rect, platform::COLORREF colour) override;
    platform::COLORREF SetTextColor(platform::COLORREF colour) override;
    int SetBkMode(int mode) override;
    int DrawText(const std::string& text, platform::CRect& rect, unsigned format) override;
    void DrawFocusRect(const platform::CRect& rect) override;
    platform::COLORREF GetSysColor(int index) const override;

  private:
    QPainter& m_painter;
    QPalette m_palette;
    QPalette::ColorGroup m_group;
    platform::COLORREF m_textColour;
    int m_bkMode = platform::OPAQUE;
};

}  // namespace gui
