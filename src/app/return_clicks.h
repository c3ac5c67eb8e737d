#pragma once
// Return and Enter press a focused button, as Space does: the way buttons
// work on Windows, where Qt leaves them to Space alone outside dialogs.

#include <QObject>

class QAbstractButton;

namespace brevant {

class ReturnClicks : public QObject {
  Q_OBJECT
 public:
  explicit ReturnClicks(QAbstractButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* button_;
};

}  // namespace brevant
