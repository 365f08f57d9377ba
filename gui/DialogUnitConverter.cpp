/*
 * Turns dialog units into pixels from two base units, measured from a font or given directly; x
 * scales by the average character width over 4 and y by the character height over 8, each rounded
 * to the nearest pixel.
 */
#include "gui/DialogUnitConverter.h"

#include <QFontMetrics>

namespace gui {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRounded(int a, int b, int c) {
    // Widened to 64 bits so a large product cannot overflow int before the division.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Halves round away from zero: MulDivRounded(3, 6, 4) is (18 + 2) / 4 = 5, and
    // MulDivRounded(-3, 6, 4) is (-18 - 2) / 4 = -5.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogUnitConverter::DialogUnitConverter(int averageCharWidth, int charHeight)
    : m_baseX(averageCharWidth), m_baseY(charHeight) {}

DialogUnitConverter DialogUnitConverter::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The mean of the 52 letters, rounded: (total / 26 + 1) / 2.
    return DialogUnitConverter((letters / 26 + 1) / 2, metrics.height());
}

int DialogUnitConverter::X(int dialogUnits) const {
    return MulDivRounded(dialogUnits, m_baseX, 4);
}

int DialogUnitConverter::Y(int dialogUnits) const {
    return MulDivRounded(dialogUnits, m_baseY, 8);
}

QRect DialogUnitConverter::ToPixels(const platform::DialogUnits& units) const {
    return QRect(X(units.x), Y(units.y), X(units.cx), Y(units.cy));
}

QSize DialogUnitConverter::DialogSize(const platform::DialogTemplate& dialogTemplate) const {
    return QSize(X(dialogTemplate.cx), Y(dialogTemplate.cy));
}

}  // namespace gui
