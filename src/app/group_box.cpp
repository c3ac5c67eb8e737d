#include "app/group_box.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyle>

namespace brevant {

void GroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm(font());
  const int captionMiddle = fm.height() / 2;

  // An etched line, as styles draw a frame of their own below the caption.
  qDrawShadeRect(&p, rect().adjusted(0, captionMiddle, 0, 0), palette(), true, 1, 0);

  if (title().isEmpty()) return;
  const int indent = fm.averageCharWidth();
  const QRect caption(indent, 0, fm.horizontalAdvance(title()) + indent, fm.height());
  p.fillRect(caption, palette().color(backgroundRole()));
  style()->drawItemText(&p, caption, Qt::AlignCenter, palette(), isEnabled(), title(), QPalette::WindowText);
}

}  // namespace brevant
