#include "app/form1.h"

#include <QCloseEvent>

#include "app/core/startup.h"
#include "card/card.h"

namespace brevant {

Form1::Form1(short card, QWidget* parent) : QWidget(parent), _cardAddr(card) {
  InitializeComponent();
  init();
}

void Form1::InitializeComponent() {
  setWindowTitle("Lorimet");
  setFixedSize(328, 359);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void Form1::init() { initCard(_cardAddr); }

void Form1::closeEvent(QCloseEvent* event) {
  Form1_FormClosing();
  event->accept();
}

void Form1::Form1_FormClosing() { tamsel::closeCard(); }

}  // namespace brevant
