#include "app/Startup.h"

#include <QApplication>
#include <exception>

#include "app/SplashWindow.h"
#include "generation/Collection.h"
#include "platform/appdir.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/settingsplace.h"
#include "platform/toolkit.h"
#include "platform/userfolders.h"
#include "settings/SettingsFile.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/TypeIcons.h"

namespace {
bool terminateRequested = false;
}

bool TerminateRequested() { return terminateRequested; }

bool CreateApplicationWindows() {
  ShowSplash();
  const bool created = CreateWindows();
  ReleaseSplash();
  return created;
}

void ShowSplash() {
  terminateRequested = false;
  // The toolkit's dialogs would keep a settings file of their own in the home folder.
  platform::KeepToolkitSettingsNowhere();
  QApplication::setApplicationName("Galvora");
  splashWindow = new SplashWindow;
  splashWindow->show();
  splashWindow->repaint();
}

bool CreateWindows() {
  bool created = true;
  try {
    FileList = new TFileList;
    mainWindow = new MainWindow;
    logWindow = new LogWindow;
    aboutWindow = new AboutWindow;
    ShowMakerLinks();
    helpWindow = new HelpWindow;
    optionsWindow = new OptionsWindow;
    optionsWindow->FormCreate();
  } catch (const std::exception& e) {
    platform::ShowErrorBox(e.what());
    created = false;
  }
  return created;
}

void ReleaseSplash() {
  if (splashWindow == nullptr) return;
  splashWindow->hide();
  splashWindow->deleteLater();
  splashWindow = nullptr;
}

void DestroyApplicationWindows() {
  delete optionsWindow;
  optionsWindow = nullptr;
  delete helpWindow;
  helpWindow = nullptr;
  delete aboutWindow;
  aboutWindow = nullptr;
  delete logWindow;
  logWindow = nullptr;
  delete mainWindow;
  mainWindow = nullptr;
  delete FileList;
  FileList = nullptr;
  FreeSystemImageList();
}

void SetAboutVersionTexts() {
  if (splashWindow == nullptr) return;
  aboutWindow->SetVersionTexts(splashWindow->versionLabel->text().toStdString(),
                               splashWindow->revisionLabel->text().toStdString(),
                               splashWindow->buildLabel->text().toStdString());
}

void PrepareProgramFolders() {
  platform::ForceDirectories(platform::SettingsLocation().logFolder);
  platform::ForceDirectories(platform::DataFolder() + "Language");
}

void SetStartupImages() {
  aboutWindow->logoImage->setPixmap(splashWindow ? splashWindow->logoImage->pixmap()
                                                 : GalvoraLogo());
  mainWindow->makeThumbnailsButton->setIcon(mainWindow->appImages.Icon(22));
  mainWindow->makePagesButton->setIcon(mainWindow->appImages.Icon(8));
  mainWindow->closeButton->setIcon(mainWindow->appImages.Icon(16));
  aboutWindow->closeButton->setIcon(mainWindow->appImages.Icon(16));
  mainWindow->cancelButton->setIcon(mainWindow->popupImages.Icon(0));
}

void AddStartupLine() { AddActionLine(11011); }

std::string DefaultFolder() { return platform::PicturesFolder(); }

bool RunClosingSteps() {
  AddActionLine(11012);
  AddActionText("");
  bool saved = true;
  try {
    if (ResetRequested) {
      EraseSettings();
    } else {
      SaveSettings();
    }
  } catch (const std::exception& e) {
    // Reported once; a program that cannot save must still be able to end.
    platform::ShowErrorBox(e.what());
    saved = false;
  }
  FreeSystemImageList();
  terminateRequested = true;
  QCoreApplication::quit();
  return saved;
}
