#include "app/press_release_filter.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace brevant {

PressReleaseFilter::PressReleaseFilter(QAbstractButton* button, std::function<void()> onPress,
                                       std::function<void()> onRelease)
    : QObject(button), button_(button), onPress_(std::move(onPress)), onRelease_(std::move(onRelease)) {
  button->installEventFilter(this);
}

bool PressReleaseFilter::eventFilter(QObject* watched, QEvent* event) {
  // Filters see the events of a disabled button too; it must not act.
  if (!button_->isEnabled()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    // The second press of a quick double click arrives as a double click.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      onPress_();
      break;
    case QEvent::MouseButtonRelease:
      onRelease_();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Swallowed so the button does not even look pressed.
      if (key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return ||
          key == Qt::Key_Enter)
        return true;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brevant
