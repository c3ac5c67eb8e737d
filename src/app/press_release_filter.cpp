#include "app/press_release_filter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>

namespace brevant {

PressReleaseFilter::PressReleaseFilter(QAbstractButton* button, std::function<void()> onPress,
                                       std::function<void()> onRelease)
    : QObject(button), button_(button), onPress_(std::move(onPress)), onRelease_(std::move(onRelease)) {
  button->installEventFilter(this);
}

void PressReleaseFilter::release(Qt::MouseButtons buttons) {
  // Each press owed one release, never a second one.
  for (unsigned bit = 1; bit != 0 && (held_ & buttons) != Qt::NoButton; bit <<= 1) {
    const auto b = static_cast<Qt::MouseButton>(bit);
    if (!(held_ & buttons & b)) continue;
    held_ &= ~b;
    onRelease_();
  }
}

void PressReleaseFilter::releaseLost() {
  if (held_ == Qt::NoButton) return;
  release(Qt::AllButtons);
  // Nor does it look pressed when the window comes back.
  button_->setDown(false);
}

bool PressReleaseFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // The second press of a quick double click arrives as a double click.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Filters see the events of a disabled button too; it must not act.
      if (!button_->isEnabled()) break;
      held_ |= static_cast<QMouseEvent*>(event)->button();
      onPress_();
      break;
    case QEvent::MouseButtonRelease:
      release(static_cast<QMouseEvent*>(event)->button());
      break;
    // From here on the release would go elsewhere, or nowhere: a minimised
    // window's children are hidden, a desktop switch takes the activation.
    // A popup that opens takes the pointer and the focus alike.
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
      releaseLost();
      break;
    case QEvent::EnabledChange:
      if (!button_->isEnabled()) releaseLost();
      break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Swallowed so the button does not even look pressed.
      if (key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brevant
