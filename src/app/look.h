#pragma once
// How the window's labels look: borders, backgrounds, fonts, colours.

#include <QColor>
#include <QFont>

#include "sequence/status.h"

class QLabel;
class QWidget;

namespace brevant {

inline QColor toQColor(const Colour& c) { return QColor(c.r, c.g, c.b); }

// The desktop's control face (buttons, dialogs) and light-highlight colours.
QColor faceColour();
QColor lightColour();

// Fills w's background with back (and its text with fore, when given).
void setBackground(QWidget* w, const QColor& back);
void setColours(QWidget* w, const QColor& back, const QColor& fore);

// A three-dimensional sunken border.
void setSunken(QLabel* label);

}  // namespace brevant
