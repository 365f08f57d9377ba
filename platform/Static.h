#pragma once
// CStatic: a label, a group box or an icon. Window thread only.
#include "platform/Control.h"

namespace platform {

enum class TextAlign { Left, Center, Right };

class CStatic : public CControl {
  public:
    bool Accepts(ControlKind kind) const override;
    void Create(const ControlTemplate& entry, NotifySink sink) override;

    TextAlign Alignment() const;
    HICON GetIcon() const { return m_icon; }

  private:
    HICON m_icon = 0;
};

}  // namespace platform
