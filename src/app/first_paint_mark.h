#pragma once
// The start-up trace's last marks, for the widget it filters: "painting" at
// its first paint event and "painted" once that paint, flush included, is
// done (the queued call runs after the event that painted).

#include <QEvent>
#include <QMetaObject>
#include <QObject>

#include "app/startup_trace.h"

namespace brevant {

class FirstPaintMark : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      StartupTrace::instance().mark("painting");
      QMetaObject::invokeMethod(
          this, [] { StartupTrace::instance().finish("painted"); }, Qt::QueuedConnection);
    }
    return false;
  }
};

}  // namespace brevant
