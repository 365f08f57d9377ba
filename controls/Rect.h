#pragma once
// CRect: a pixel rectangle, right and bottom exclusive.
namespace platform {

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const CRect&, const CRect&) = default;
};

}  // namespace platform
