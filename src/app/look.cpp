#include "app/look.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

namespace brevant {

QColor faceColour() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

QColor lightColour() { return QApplication::palette().color(QPalette::Active, QPalette::Light); }

void setBackground(QWidget* w, const QColor& back) {
  // The input lights are set at every poll, mostly to what they show: a
  // palette set again is worked out again from the widget's ancestors.
  if (w->autoFillBackground() && w->palette().color(QPalette::Window) == back) return;
  QPalette p = w->palette();
  p.setColor(QPalette::Window, back);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void setColours(QWidget* w, const QColor& back, const QColor& fore) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, back);
  p.setColor(QPalette::WindowText, fore);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

void setSunken(QLabel* label) {
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setLineWidth(2);
}

}  // namespace brevant
