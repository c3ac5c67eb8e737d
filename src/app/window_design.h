#pragma once
// The window is laid out in pixels for a font of 6 x 13 pixels per average
// character; every position and size is scaled by the font actually in use.

#include <QFont>
#include <QRect>

class QWidget;

namespace brevant {

// The font family of the layout where installed, else a metric-compatible
// one, else the system's sans serif.
QFont windowFont(double pointSize = 8.25);

// The system's font configuration and font list loaded (fontconfig's, on
// Linux), which Qt otherwise loads when it first fills its font database;
// on any thread, also before the application exists.
void loadSystemFonts();

// Fills the font database and finds the window's typeface, which the first
// windowFont() otherwise does; on any thread once the application exists,
// so start-up can do it on a worker while it does other work. Only where
// the fonts come from fontconfig; elsewhere it does nothing.
void prepareWindowFonts();

struct DesignScale {
  double x = 1.0;
  double y = 1.0;

  static DesignScale forFont(const QFont& font);

  // Scales the edges, so controls that touch in the design still touch.
  QRect apply(const QRect& design) const;
  QSize apply(const QSize& design) const;
};

// Each control keeps its design geometry in this property (a QRect).
inline constexpr const char* kDesignGeometry = "designGeometry";

// Places w at the scaled design rectangle and remembers the design.
void placeDesigned(QWidget* w, const QRect& design, const DesignScale& scale);

// Labels sized to their text: left edge (or centre) and vertical centre of
// the scaled design rectangle, size of the text.
enum class Anchor { Left, Centre };
void placeSizedToText(QWidget* w, const QRect& design, const DesignScale& scale, Anchor anchor = Anchor::Left);

}  // namespace brevant
