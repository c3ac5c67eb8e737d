// Qt Core alone, idle: an application object and a one-second timer, the
// least a program linked with Qt Core keeps resident.
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTimer tick;
  tick.start(1000);
  return QCoreApplication::exec();
}
