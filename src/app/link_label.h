#pragma once
// A label whose whole text is one link: a click, or Enter or Space while it
// has the focus, reports the link's target. One tab stop, like a button.

#include <QLabel>

namespace brevant {

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

  // Shows the text as a link to target (an empty target: plain text).
  void setLink(const QString& target);
  QString link() const { return target_; }

 signals:
  void linkClicked(const QString& target);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString plain_;
  QString target_;
  bool pressed_ = false;
};

}  // namespace brevant
