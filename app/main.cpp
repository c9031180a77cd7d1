// Galvora: turns folders of pictures into a small static web gallery.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/toolkit.h"
#include "platform/widgets.h"
#include "ui/MainWindow.h"

namespace {

std::string programName = "Galvora";

// The windows need a display: say so in one line, and how to work without one.
[[noreturn]] void ExitWithoutDisplay() {
  std::fprintf(stderr,
               "%s: the windows need a display and none could be opened; '%s --help' shows the "
               "command line, which needs none\n",
               programName.c_str(), programName.c_str());
  std::fflush(stderr);
  std::_Exit(kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument makes a command-line run, which needs no display.
  if (IsCommandLineRun(argc, argv)) return CommandLineMain(argc, argv);
  if (argc > 0 && argv[0] != nullptr) {
    programName = argv[0];
    programName.erase(0, programName.rfind('/') + 1);
  }
  if (!platform::DisplayNamed()) ExitWithoutDisplay();
  std::unique_ptr<QApplication> app;
  {
    const platform::MissingDisplayGuard guard(ExitWithoutDisplay);
    app = std::make_unique<QApplication>(argc, argv);
  }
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
