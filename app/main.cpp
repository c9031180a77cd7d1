// Galvora: turns folders of pictures into a small static web gallery.
#include <QApplication>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/widgets.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  // Any argument makes a command-line run, which needs no display.
  if (IsCommandLineRun(argc, argv)) return CommandLineMain(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Galvora");
  QGuiApplication::setDesktopFileName("galvora");
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128}) icon.addPixmap(GalvoraIcon(size));
  QApplication::setWindowIcon(icon);
  platform::SetupLook();
  QApplication::setQuitOnLastWindowClosed(false);
  if (!CreateApplicationWindows()) return 1;
  const int code = QApplication::exec();
  DestroyApplicationWindows();
  return code;
}
