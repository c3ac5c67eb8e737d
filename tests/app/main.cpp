// The window tests run on Qt's offscreen platform unless told otherwise;
// on Windows on the minimal one with real fonts (Wine drops every QT_ variable, so
// LORIMET_TEST_PLATFORM chooses there).

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
#ifdef _WIN32
  const QByteArray chosen = qgetenv("LORIMET_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM", chosen.isEmpty() ? QByteArray("minimal:enable_fonts") : chosen);
#else
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
