/*
 * Runs the program's closing steps when the main window closes and records that they ran in
 * terminateRequested, which ClearTerminateRequested resets when the windows are created again.
 */
#include "ui/Shutdown.h"

#include <QCoreApplication>
#include <exception>

#include "platform/dialogs.h"
#include "settings/SettingsFile.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/TypeIcons.h"

namespace {
bool terminateRequested = false;
}  // namespace

bool TerminateRequested() { return terminateRequested; }

void ClearTerminateRequested() { terminateRequested = false; }

bool RunClosingSteps() {
  AddActionLine(11012);
  AddActionText("");
  bool saved = true;
  try {
    // A reset request erases the settings instead of saving them, and no log files are saved.
    if (ResetRequested) {
      EraseSettings();
    } else {
      const Settings settings = mainWindow->Model().Get();
      SaveSettings(settings);
      SaveLogFiles(settings);
    }
  } catch (const std::exception& e) {
    // Reported once; a program that cannot save must still be able to end.
    platform::ShowErrorBox(e.what());
    saved = false;
  }
  // These steps follow the try block, so the image list is freed and quit is requested even when
  // saving threw.
  FreeSystemImageList();
  terminateRequested = true;
  QCoreApplication::quit();
  return saved;
}
