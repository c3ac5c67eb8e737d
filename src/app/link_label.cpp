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
  // The text stays plain and paintEvent draws it as a link: QLabel would lay
  // an <a> out through a rich-text document, which cost more at the first
  // paint than any other control of the window.
  setText(plain_);
  if (target.isEmpty())
    unsetCursor();
  else
    setCursor(Qt::PointingHandCursor);
  update();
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
  if (target_.isEmpty()) QLabel::paintEvent(event);
  if (target_.isEmpty() && !hasFocus()) return;
  QPainter p(this);
  if (!target_.isEmpty()) {
    // As a rich-text link looks: underlined, in the palette's link colour.
    QFont f = font();
    f.setUnderline(true);
    p.setFont(f);
    style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), text(), QPalette::Link);
  }
  if (!hasFocus()) return;
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.rect = rect();
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
}

}  // namespace brevant
