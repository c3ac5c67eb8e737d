#pragma once
// Makes a button act on mouse press and release only: any mouse button
// counts, a release outside the button still counts (the button holds the
// pointer while pressed), and the keyboard does nothing. A press whose
// release can no longer come (the window hides or is minimised, loses the
// activation, the button loses the focus or the pointer, or is disabled)
// is released then, once, as if the mouse button had gone up.

#include <QObject>
#include <functional>

class QAbstractButton;

namespace brevant {

class PressReleaseFilter : public QObject {
  Q_OBJECT
 public:
  PressReleaseFilter(QAbstractButton* button, std::function<void()> onPress, std::function<void()> onRelease);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void release(Qt::MouseButtons buttons);
  void releaseLost();

  QAbstractButton* button_;
  std::function<void()> onPress_;
  std::function<void()> onRelease_;
  // The mouse buttons pressed on it whose release is still owed.
  Qt::MouseButtons held_;
};

}  // namespace brevant
