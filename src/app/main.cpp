// Tarvel: the control panel of a GPS master clock on a serial port.
#include <QApplication>

#include "platform/main_window.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvel"));
  QApplication::setDesktopFileName(QStringLiteral("tarvel"));
  // The program ends when its window is closed, not when the last box
  // closes while the window is hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  tarvel::Program program;
  QObject::connect(&program.window(), &tarvel::MainWindow::closing, &app, &QApplication::quit);
  program.start();
  const int status = QApplication::exec();
  program.stop();
  return status;
}
