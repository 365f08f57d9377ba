#pragma once
// OwnerDrawStatic: the widget of an owner-drawn CStatic. Each paint hands the model a QtDC
// for the whole widget; the model decides what is drawn. GUI thread only; the model must
// outlive the widget's binding, which is removed before the model goes.
#include <QWidget>

#include "controls/Static.h"

namespace gui {

class OwnerDrawStatic final : public QWidget {
  public:
    OwnerDrawStatic(platform::CStatic& model, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    platform::CStatic& m_model;
};

}  // namespace gui
