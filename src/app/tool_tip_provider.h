#pragma once
// The window's tooltip provider: Qt shows each control's own tooltip with
// its default delays; the window sets every tooltip through this one member.

#include <QObject>
#include <QString>
#include <QWidget>

namespace brevant {

class ToolTipProvider : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void SetToolTip(QWidget* control, const QString& text) { control->setToolTip(text); }
};

}  // namespace brevant
