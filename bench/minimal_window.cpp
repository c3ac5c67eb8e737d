// A minimal Qt window: what a Qt Widgets program costs at the least, the
// floor for our window's start-up, memory and idle CPU.
//
//   minimal_window                     a window with one label
//   minimal_window --poll MS [--log F] nine labels set every MS ms from a
//                                      timer to the values the emulated
//                                      board reports at rest (its analog
//                                      inputs are triangle waves of 10 s and
//                                      20 s) after the board's 2 ms wait,
//                                      and the nine numbers written
//                                      to F when they change: the visible
//                                      work of input polling, and no more

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/first_paint_mark.h"
#include "app/startup_trace.h"

namespace {
// As the emulated board's analog inputs: 0 to 255 and back over `period` s.
int triangle(double t, double period) {
  const double phase = t - period * static_cast<long long>(t / period);
  const double half = period / 2;
  const double v = phase < half ? phase / half : (period - phase) / half;
  return static_cast<int>(v * 255.0 + 0.5);
}
}  // namespace

int main(int argc, char** argv) {
  auto& trace = brevant::StartupTrace::instance();
  trace.mark("main");
  QApplication app(argc, argv);
  trace.mark("application");
  int poll = 0;
  std::string log;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--poll") == 0) poll = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--log") == 0) log = argv[i + 1];
  }

  QWidget window;
  window.setWindowTitle("Minimal");
  auto* layout = new QVBoxLayout(&window);
  const int count = poll > 0 ? 9 : 1;
  QLabel* labels[9] = {};
  for (int i = 0; i < count; ++i) {
    labels[i] = new QLabel(QStringLiteral("0"), &window);
    layout->addWidget(labels[i]);
  }
  QElapsedTimer since;
  since.start();
  std::string lastText;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The board's answer, as the program's poll waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double t = static_cast<double>(since.elapsed()) / 1000.0;
    // Five inputs and two counters at 0, then the two analog inputs.
    const int values[9] = {0, 0, 0, 0, 0, 0, 0, triangle(t, 10.0), triangle(t, 20.0)};
    std::string text;
    for (int i = 0; i < count; ++i) {
      labels[i]->setText(QString::number(values[i]));
      text += std::to_string(values[i]) + "\r\n";
    }
    if (log.empty() || text == lastText) return;
    lastText = text;
    if (std::FILE* f = std::fopen(log.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  });
  if (poll > 0) timer.start(poll);
  trace.mark("window built");
  brevant::FirstPaintMark paintMark;
  if (trace.enabled()) window.installEventFilter(&paintMark);
  window.show();
  trace.mark("shown");
  return QApplication::exec();
}
