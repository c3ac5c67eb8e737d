#pragma once
// A group box whose frame runs through the middle of its caption, so that
// children placed just below the caption sit inside the frame whatever the
// style.

#include <QGroupBox>

namespace brevant {

class GroupBox : public QGroupBox {
  Q_OBJECT
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brevant
