/*
 * Starts and ends the windowed program. ShowSplash puts up the splash window, CreateWindows makes
 * the settings model and the windows and runs nine start-up steps, each announced on the splash,
 * and ReleaseSplash then removes the splash. The settings model is held here and lent out through
 * ProgramSettings until DestroyApplicationWindows releases it. ReadProgramSettings and
 * LoadChosenLanguage serve the command-line run as well.
 */
#include "app/Startup.h"

#include <QApplication>
#include <exception>

#include "app/SplashWindow.h"
#include "i18n/Languages.h"
#include "platform/appdir.h"
#include "platform/dialogs.h"
#include "platform/dirsearch.h"
#include "platform/inifile.h"
#include "platform/settingsplace.h"
#include "platform/toolkit.h"
#include "platform/userfolders.h"
#include "settings/LogLists.h"
#include "settings/SettingsFile.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunStatus.h"
#include "ui/RunWindows.h"
#include "ui/TypeIcons.h"

namespace {
// Empty until CreateWindows; ProgramSettings dereferences it without a check, so it must not be
// called before then.
std::unique_ptr<SettingsModel> settingsModel;

// Says once, at start-up, when the settings or logs cannot be kept or read.
void ReportSettingsPlace() {
  const platform::SettingsPlace place = platform::SettingsLocation();
  std::string text;
  if (place.settingsFile.empty() || place.logFolder.empty()) {
    // Names what cannot be kept: both places empty gives "settings and logs", otherwise only the
    // missing one.
    const char* what = place.settingsFile.empty() && place.logFolder.empty() ? "settings and logs"
                       : place.settingsFile.empty()                          ? "settings"
                                                                             : "logs";
    text = std::string("No home folder: HOME is not set and the user account names none. The ") +
           what + " of this use are not kept.";
  } else if (platform::IniFile(place.settingsFile).TooLarge()) {
    // Shifting by 20 turns the byte limit into whole megabytes, rounded down: a limit of 3145728
    // bytes reads "3 MB".
    text = place.settingsFile + " is larger than " + std::to_string(platform::kIniFileLimit >> 20) +
           " MB: it was not read and is left as it is. The default settings are used.";
  }
  if (!text.empty()) {
    platform::ShowMessage({text, "", platform::Buttons::Ok, platform::Icon::Warning});
  }
}

// Start-up step 2: the settings file read into the model, the language it
// chooses loaded, and the log lists restored.
void LoadProgramSettings() {
  const Settings settings = ReadProgramSettings();
  // Replaces the defaults the model was created with in CreateWindows.
  settingsModel->Set(settings);
  LoadChosenLanguage(settings);
  RestoreLogFiles(settings);
}

// The nine start-up steps, each announced on the splash window.
void RunStartupSteps() {
  // 1. Version texts.
  ShowStartupStep(Text(11016));
  // Copies the splash window's labels, so this must run while the splash still exists; without it
  // the About window's texts are left as they are.
  SetAboutVersionTexts();
  // 2. Picture types, settings, language and log lists.
  ShowStartupStep(Text(11017));
  InitSystemImageList();
  optionsWindow->FillTypeList();
  LoadProgramSettings();
  // 3. Title.
  ShowStartupStep(Text(11018));
  mainWindow->setWindowTitle("Galvora");
  // 4. Help file and the program's folders.
  ShowStartupStep(Text(11019));
  PrepareProgramFolders();
  // 5.
  ShowStartupStep(Text(11020));
  ResetRequested = false;
  // 6. Pictures of the About window and glyphs of the main window.
  ShowStartupStep(Text(11021));
  SetStartupImages();
  // 7. Further languages.
  ShowStartupStep(Text(11022));
  optionsWindow->SetFurtherLanguages(FurtherLanguages());
  // 8. The start-up line.
  ShowStartupStep(Text(11025));
  AddStartupLine();
  // 9. The main window appears.
  ShowStartupStep(Text(11026));
  ShowRunFolder();
  mainWindow->show();
}
}  // namespace

SettingsModel& ProgramSettings() { return *settingsModel; }

Settings ReadProgramSettings() {
  ReportSettingsPlace();
  // Loading starts from the defaults; the size and home checks above are reported on every call.
  Settings settings = DefaultSettings();
  LoadSettings(settings);
  return settings;
}

void LoadChosenLanguage(const Settings& settings) {
  switch (settings.language) {
    case Language::English:
      LoadLanguage("English");
      break;
    case Language::French:
      LoadLanguage("French");
      break;
    case Language::Other:
      LoadLanguage(settings.otherLanguage);
      break;
    // With no language chosen, nothing is loaded.
    case Language::None:
      break;
  }
}

bool CreateApplicationWindows() {
  ShowSplash();
  const bool created = CreateWindows();
  // The splash goes away whether or not the windows were created.
  ReleaseSplash();
  return created;
}

void ShowSplash() {
  ClearTerminateRequested();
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
    ProgramLogs().Clear();
    // The model is made before the windows, because each window is constructed with a reference to
    // it.
    settingsModel = std::make_unique<SettingsModel>(DefaultSettings());
    mainWindow = new MainWindow(*settingsModel);
    logWindow = new LogWindow(*settingsModel);
    aboutWindow = new AboutWindow;
    ShowMakerLinks();
    helpWindow = new HelpWindow;
    optionsWindow = new OptionsWindow(*settingsModel);
    RunStartupSteps();
  } catch (const std::exception& e) {
    // Any standard exception from a window's construction or a start-up step is shown in an error
    // box and makes the result false.
    platform::ShowErrorBox(e.what());
    created = false;
  }
  return created;
}

void ReleaseSplash() {
  if (splashWindow == nullptr) return;
  splashWindow->hide();
  // Deletion waits for the event loop; clearing the pointer makes ShowStartupStep and
  // SetAboutVersionTexts do nothing from here on.
  splashWindow->deleteLater();
  splashWindow = nullptr;
}

void DestroyApplicationWindows() {
  // A window run is stopped before its windows go; the model is freed only after every window that
  // refers to it has been deleted.
  StopWindowRun();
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
  settingsModel.reset();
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
  // Creates the log folder and the data folder's Language folder, with any missing parents.
  platform::ForceDirectories(platform::DataFolder() + "Language");
}

void SetStartupImages() {
  // The numbers are positions in the main window's image lists.
  mainWindow->makeThumbnailsButton->setIcon(mainWindow->appImages.Icon(22));
  mainWindow->makePagesButton->setIcon(mainWindow->appImages.Icon(8));
  mainWindow->closeButton->setIcon(mainWindow->appImages.Icon(16));
  aboutWindow->closeButton->setIcon(mainWindow->appImages.Icon(16));
  mainWindow->cancelButton->setIcon(mainWindow->popupImages.Icon(0));
}

void AddStartupLine() { AddActionLine(11011); }

std::string DefaultFolder() { return platform::PicturesFolder(); }
