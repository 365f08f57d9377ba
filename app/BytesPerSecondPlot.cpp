/*
 * Paints the byte-rate plot of the last values handed to SetSeries, which copies them and
 * invalidates the control. The owner-draw DrawItem fills the background, draws the grid, then one
 * bar per value scaled against ScaleTop, then a band of labels naming that top in ScaleText's
 * units. ScaleTop is static, so the scale can be worked out without a window.
 */
#include "app/BytesPerSecondPlot.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/Translate.h"

namespace app {

using namespace platform;

namespace {

constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kGrid = RGB(225, 225, 225);
constexpr COLORREF kAxis = RGB(128, 128, 128);
constexpr COLORREF kBar = RGB(30, 110, 200);
constexpr COLORREF kLabel = RGB(80, 80, 80);
constexpr int kGridLines = 4;     // horizontal, between the bottom and the top of the scale
constexpr int kMinuteMarks = 10;  // vertical, one a minute

// The unit follows the size with decimal prefixes: 999 gives "999 B/s", 1500 gives "1.5 kB/s",
// 2000000 gives "2.0 MB/s".
std::string ScaleText(std::uint64_t bytes) {
    if (bytes >= 1000000) return Format("%.1f MB/s", static_cast<double>(bytes) / 1e6);
    if (bytes >= 1000) return Format("%.1f kB/s", static_cast<double>(bytes) / 1e3);
    return Format("%llu B/s", static_cast<unsigned long long>(bytes));
}

}  // namespace

void CBytesPerSecondPlot::SetSeries(const Series& series) {
    m_series = series;
    Invalidate();
}

// Walks 1, 2, 5, 10, 20, 50, … and returns the first step not below the largest value: 3700 gives
// 5000, and 2000 gives exactly 2000. An all-zero series gives 1, so DrawItem never divides by
// zero.
std::uint64_t CBytesPerSecondPlot::ScaleTop(const Series& series) {
    const std::uint64_t largest = *std::max_element(series.begin(), series.end());
    std::uint64_t top = 1;
    for (;;) {
        for (std::uint64_t step : {1u, 2u, 5u}) {
            if (top * step >= largest) return top * step;
        }
        top *= 10;
    }
}

void CBytesPerSecondPlot::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item || !item->pDC) return;
    CDC& dc = *item->pDC;
    const CRect all = item->rcItem;
    dc.FillSolidRect(all, kBackground);
    // The scale's labels stand in a band at the top; the bars fill the rest.
    CRect label{all.left + 3, all.top, all.right - 3, all.top};
    // DT_CALCRECT only sizes the rect and draws nothing; one line's height becomes the height of
    // the label band.
    dc.DrawText("M", label, DT_CALCRECT | DT_SINGLELINE);
    const int labelHeight = label.Height();
    const CRect area{all.left + 1, all.top + labelHeight + 2, all.right - 1, all.bottom - 1};
    if (area.Width() <= 0 || area.Height() <= 0) return;

    const std::uint64_t top = ScaleTop(m_series);
    for (int i = 1; i <= kGridLines; ++i) {
        // With i = kGridLines the line lands on area.top, so the top line marks the scale's top
        // and each line below it marks a further quarter.
        const int y = area.bottom - area.Height() * i / kGridLines;
        dc.FillSolidRect({area.left, y, area.right, y + 1}, kGrid);
    }
    for (int i = 1; i < kMinuteMarks; ++i) {
        const int x = area.left + area.Width() * i / kMinuteMarks;
        dc.FillSolidRect({x, area.top, x + 1, area.bottom}, kGrid);
    }
    const int n = static_cast<int>(m_series.size());
    for (int i = 0; i < n; ++i) {
        const std::uint64_t value = m_series[static_cast<std::size_t>(i)];
        if (value == 0) continue;
        // Integer division shares the width among the bars. x1 stays at least one pixel past x0,
        // so a width narrower than the series still shows each non-zero second.
        const int x0 = area.left + area.Width() * i / n;
        const int x1 = std::max(x0 + 1, area.left + area.Width() * (i + 1) / n);
        // The height is proportional to value/top: 500 B/s in a 100-pixel area under a top of 2000
        // gives 25 pixels. It is never less than one pixel, so a small value stays visible.
        const int h = std::max<int>(
            1, static_cast<int>(static_cast<double>(area.Height()) * static_cast<double>(value) /
                                static_cast<double>(top)));
        dc.FillSolidRect({x0, area.bottom - h, x1, area.bottom}, kBar);
    }
    dc.FillSolidRect({area.left, area.bottom - 1, area.right, area.bottom}, kAxis);

    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(kLabel);
    CRect left{all.left + 3, all.top, all.right - 3, all.top + labelHeight};
    dc.DrawText(Format(Tr("最高 %s，每格 1 分钟"), ScaleText(top).c_str()), left,
                DT_LEFT | DT_SINGLELINE);
    CRect right = left;
    const std::string now = Tr("现在");
    dc.DrawText(now, right, DT_CALCRECT | DT_SINGLELINE);
    const int nowWidth = right.Width();
    right = {all.right - 3 - nowWidth, all.top, all.right - 3, all.top + labelHeight};
    dc.DrawText(now, right, DT_LEFT | DT_SINGLELINE);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
}

}  // namespace app
