#include "app/dialog_minimise.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace brevant {

DialogMinimise::DialogMinimise(QWidget* dialog, std::function<void()> minimised)
    : QObject(dialog), dialog_(dialog), minimised_(std::move(minimised)) {
  dialog->installEventFilter(this);
}

bool DialogMinimise::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && dialog_->isMinimized()) {
    // After the change has been handled in full; still minimised then.
    QTimer::singleShot(0, this, [this] {
      if (dialog_->isMinimized()) minimised_();
    });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brevant
