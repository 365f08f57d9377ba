#pragma once
// CProgressCtrl: a progress bar's range and position. Window thread only.
#include "controls/Control.h"

namespace platform {

class CProgressCtrl : public CControl {
  public:
    bool Accepts(ControlKind kind) const override { return kind == ControlKind::ProgressBar; }
    void Create(const ControlTemplate& entry, NotifySink sink) override;

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Clamps to the range; returns the previous position.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }

  private:
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};

}  // namespace platform
