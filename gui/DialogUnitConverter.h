#pragma once
// Converts dialog units to pixels with a font's base units, the way dialog templates are
// laid out: x * average character width / 4, y * character height / 8, each rounded.
// A value type; any thread.
#include <QFont>
#include <QRect>
#include <QSize>

#include "controls/DialogTemplate.h"

namespace gui {

class DialogUnitConverter {
  public:
    // Base units given directly (tests, or a font measured elsewhere).
    DialogUnitConverter(int averageCharWidth, int charHeight);
    // Base units of a font: the mean width of the 52 Latin letters, and the line height.
    static DialogUnitConverter ForFont(const QFont& font);

    int AverageCharWidth() const { return m_baseX; }
    int CharHeight() const { return m_baseY; }

    int X(int dialogUnits) const;
    int Y(int dialogUnits) const;
    QRect ToPixels(const platform::DialogUnits& units) const;
    QSize DialogSize(const platform::DialogTemplate& dialogTemplate) const;

  private:
    int m_baseX;
    int m_baseY;
};

}  // namespace gui
