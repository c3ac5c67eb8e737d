#include "app/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace brevant {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent), plain_(text) {
  setTextFormat(Qt::PlainText);
  setFocusPolicy(Qt::StrongFocus);
}

void LinkLabel::setLink(const QString& target) {
  target_ = target;
  if (target.isEmpty()) {
    setTextFormat(Qt::PlainText);
    setText(plain_);
    unsetCursor();
    return;
  }
  setTextFormat(Qt::RichText);
  setText(QString("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), plain_.toHtmlEscaped()));
  setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click && !target_.isEmpty()) emit linkClicked(target_);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (!target_.isEmpty()) emit linkClicked(target_);
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void LinkLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter p(this);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.rect = rect();
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
}

}  // namespace brevant
