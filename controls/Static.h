#pragma once
// CStatic: a label, a group box or an icon; or, with SS_OWNERDRAW, an area that a derived
// class paints in DrawItem. Window thread only.
#include "controls/Control.h"
#include "controls/OwnerDraw.h"

namespace platform {

enum class TextAlign { Left, Center, Right };

class CStatic : public CControl {
  public:
    bool Accepts(ControlKind kind) const override;
    void Create(const ControlTemplate& entry, NotifySink sink) override;

    TextAlign Alignment() const;
    HICON GetIcon() const { return m_icon; }

    bool IsOwnerDrawn() const { return (GetStyle() & SS_TYPEMASK) == SS_OWNERDRAW; }
    // Paints an owner-drawn control into item->rcItem; the base paints nothing.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // Asks the skin to paint an owner-drawn control again.
    void Invalidate() { Changed(); }

  private:
    HICON m_icon = 0;
};

}  // namespace platform
