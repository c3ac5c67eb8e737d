#include "app/return_clicks.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace brevant {

ReturnClicks::ReturnClicks(QAbstractButton* button) : QObject(button), button_(button) {
  button->installEventFilter(this);
}

bool ReturnClicks::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(watched, event);
  // Ctrl or Alt with Return mean something else.
  const auto others = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (others != Qt::NoModifier) return QObject::eventFilter(watched, event);
  // A held key clicks once, not at every repeat.
  if (!key->isAutoRepeat() && button_->isEnabled()) button_->click();
  return true;
}

}  // namespace brevant
