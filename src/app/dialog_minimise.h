#pragma once
// Tells when a dialog has been minimised by its own title bar, so that the
// window can go with it (into the notification area, from where one click
// brings both back). Minimised alone, it would leave the window shown but
// blocked, with nothing to click.

#include <QObject>
#include <functional>

class QWidget;

namespace brevant {

class DialogMinimise : public QObject {
  Q_OBJECT
 public:
  DialogMinimise(QWidget* dialog, std::function<void()> minimised);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* dialog_;
  std::function<void()> minimised_;
};

}  // namespace brevant
