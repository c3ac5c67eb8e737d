#include "app/window_design.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace brevant {

namespace {
constexpr double kDesignCharWidth = 6.0;
constexpr double kDesignCharHeight = 13.0;

int scaled(int v, double factor) { return static_cast<int>(std::lround(v * factor)); }
}  // namespace

QFont windowFont(double pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (const char* family : {"Microsoft Sans Serif", "Liberation Sans"}) {
    if (QFontDatabase::hasFamily(family)) {
      font.setFamily(family);
      break;
    }
  }
  font.setPointSizeF(pointSize);
  return font;
}

DesignScale DesignScale::forFont(const QFont& font) {
  const QFontMetricsF m(font);
  // Some fonts state an average width well below what their letters take
  // (DejaVu Sans: 5.6 against 6.8 pixels); the wider of the two keeps
  // every text inside its control.
  const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const double letters = m.horizontalAdvance(alphabet) / alphabet.size();
  const double width = std::max(m.averageCharWidth(), letters);
  // Text lands on whole pixels: a line needs the height rounded up.
  return {width / kDesignCharWidth, std::ceil(m.height()) / kDesignCharHeight};
}

QRect DesignScale::apply(const QRect& d) const {
  const int left = scaled(d.x(), x);
  const int top = scaled(d.y(), y);
  const int right = scaled(d.x() + d.width(), x);
  const int bottom = scaled(d.y() + d.height(), y);
  return {left, top, right - left, bottom - top};
}

QSize DesignScale::apply(const QSize& d) const { return {scaled(d.width(), x), scaled(d.height(), y)}; }

void placeDesigned(QWidget* w, const QRect& design, const DesignScale& scale) {
  w->setProperty(kDesignGeometry, design);
  w->setGeometry(scale.apply(design));
}

void placeSizedToText(QWidget* w, const QRect& design, const DesignScale& scale, Anchor anchor) {
  w->setProperty(kDesignGeometry, design);
  const QRect box = scale.apply(design);
  const QSize size = w->sizeHint();
  const double centreX = box.x() + box.width() / 2.0;
  const double centreY = box.y() + box.height() / 2.0;
  const int left = anchor == Anchor::Left ? box.x() : static_cast<int>(std::lround(centreX - size.width() / 2.0));
  const int top = static_cast<int>(std::lround(centreY - size.height() / 2.0));
  w->setGeometry(left, top, size.width(), size.height());
}

}  // namespace brevant
