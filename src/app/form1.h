#pragma once
// The main window "Lorimet".

#include <QWidget>

namespace brevant {

class Form1 : public QWidget {
  Q_OBJECT
 public:
  explicit Form1(short card, QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void InitializeComponent();
  void init();
  void Form1_FormClosing();

  int _cardAddr;
};

}  // namespace brevant
