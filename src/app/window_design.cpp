#include "app/window_design.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QWidget>
#include <algorithm>
#include <cmath>

#ifdef LORIMET_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace brevant {

namespace {
constexpr double kDesignCharWidth = 6.0;
constexpr double kDesignCharHeight = 13.0;

int scaled(int v, double factor) { return static_cast<int>(std::lround(v * factor)); }
}  // namespace

namespace {
// The designed typeface, else a metric-compatible one, else none (the
// system font). Looked up once in the installed list: asking the font
// database by name runs fontconfig's substitution rules on every call,
// which was most of the window's start-up time.
const QString& designFamily() {
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const QString& wanted : {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")}) {
      for (const QString& f : installed) {
        // A family sold by two foundries is listed as "Name [Foundry]".
        if (f.compare(wanted, Qt::CaseInsensitive) == 0 ||
            f.startsWith(wanted + QStringLiteral(" ["), Qt::CaseInsensitive)) {
          return f;
        }
      }
    }
    return QString();
  }();
  return family;
}
}  // namespace

void loadSystemFonts() {
#ifdef LORIMET_FONTCONFIG
  FcInit();
#endif
}

void prepareWindowFonts() {
#ifdef LORIMET_FONTCONFIG
  designFamily();
#endif
  // Elsewhere the first windowFont() fills it on the UI thread: on Windows,
  // filled from a worker, the tray icon took no clicks (seen under Wine).
}

QFont windowFont(double pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (!designFamily().isEmpty()) font.setFamily(designFamily());
  font.setPointSizeF(pointSize);
  return font;
}

DesignScale DesignScale::forFont(const QFont& font) {
  const QFontMetricsF m(font);
  // Some fonts state an average width well below what their letters take
  // (DejaVu Sans: 5.6 against 6.8 pixels); the wider of the two keeps
  // every text inside its control.
  const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const double letters = m.horizontalAdvance(alphabet) / static_cast<double>(alphabet.size());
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
