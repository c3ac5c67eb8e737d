#pragma once
// Makes a button act on mouse press and release only: any mouse button
// counts, a release outside the button still counts (the button holds the
// pointer while pressed), and the keyboard does nothing.

#include <QObject>
#include <functional>

class QAbstractButton;

namespace brevant {

class PressReleaseFilter : public QObject {
  Q_OBJECT
 public:
  PressReleaseFilter(QAbstractButton* button, std::function<void()> onPress,
                     std::function<void()> onRelease);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* button_;
  std::function<void()> onPress_;
  std::function<void()> onRelease_;
};

}  // namespace brevant
