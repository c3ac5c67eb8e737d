// A minimal Qt window: what a Qt Widgets program costs at the least, the
// floor for our window's start-up, memory and idle CPU.
//
//   minimal_window                     a window with one label
//   minimal_window --poll MS [--log F] nine labels set every MS ms from a
//                                      timer, and the nine numbers written
//                                      to F: the work that input polling
//                                      cannot do without

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
  QTimer timer;
  int reading = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++reading;
    std::string text;
    for (int i = 0; i < count; ++i) {
      labels[i]->setText(QString::number(reading % 256));
      text += std::to_string(reading % 256) + "\r\n";
    }
    if (log.empty()) return;
    if (std::FILE* f = std::fopen(log.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  });
  if (poll > 0) timer.start(poll);
  window.show();
  return QApplication::exec();
}
