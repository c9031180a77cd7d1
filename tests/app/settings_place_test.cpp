// Where the settings file and the logs live: beside a program whose folder
// can be written or holds Galvora.ini, else in the user's XDG folders.
#include <filesystem>

#include "app/Startup.h"
#include "platform/appdir.h"
#include "platform/settingsplace.h"
#include "platform/userfolders.h"
#include "tests/app/app_fixture.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"

namespace fs = std::filesystem;

TEST_F(AppTest, SettingsPlaceIsTheProgramFolderOrTheUsersFolders) {
  const std::string program = ProgramDir();
  const std::string home = (dir_ / "home").string() + "/";
  const std::string xdg = (dir_ / "xdg").string() + "/";
  struct Case {
    const char* what;
    bool writable;
    bool holdsIni;
    std::string configHome, stateHome;
    std::string settingsFile, logFolder;
  } cases[] = {
      {"writable program folder", true, false, "", "", program + "Galvora.ini", program + "Logs/"},
      {"portable copy, read-only", false, true, xdg + "c", xdg + "s", program + "Galvora.ini",
       program + "Logs/"},
      {"installed, no XDG variables", false, false, "", "", home + ".config/Galvora/Galvora.ini",
       home + ".local/state/Galvora/Logs/"},
      {"installed, XDG variables", false, false, xdg + "c", xdg + "s",
       xdg + "c/Galvora/Galvora.ini", xdg + "s/Galvora/Logs/"},
      {"installed, relative XDG variables", false, false, "c", "s",
       home + ".config/Galvora/Galvora.ini", home + ".local/state/Galvora/Logs/"},
  };
  platform::SetUserFolders((dir_ / "home").string(), "");
  for (const auto& c : cases) {
    platform::SetWritableCheck(
        [&](const std::string& folder) { return folder != program || c.writable; });
    platform::SetEnvironmentLookup([&](const std::string& name) {
      if (name == "XDG_CONFIG_HOME") return c.configHome;
      return name == "XDG_STATE_HOME" ? c.stateHome : std::string();
    });
    fs::remove_all(dir_ / "home");
    fs::remove_all(dir_ / "xdg");
    fs::remove(dir_ / "Galvora.ini");
    if (c.holdsIni) WriteFile(program + "Galvora.ini", "");
    const platform::SettingsPlace place = platform::SettingsLocation();
    EXPECT_EQ(place.settingsFile, c.settingsFile) << c.what;
    EXPECT_EQ(place.logFolder, c.logFolder) << c.what;
    // The user's folders are made ready; the program's own are left alone.
    const bool perUser = place.logFolder.rfind(program + "Logs/", 0) != 0;
    EXPECT_EQ(fs::is_directory(fs::path(place.settingsFile).parent_path()), true) << c.what;
    EXPECT_EQ(fs::is_directory(place.logFolder), perUser) << c.what;
  }
}

// An installed copy (languages under ../share/galvora) keeps its settings in
// the user's folders even when the user can write its bin folder (root, or a
// prefix in the home folder), unless a Galvora.ini was put beside it.
TEST_F(AppTest, InstalledCopyInAWritablePrefixUsesTheUsersFolders) {
  fs::create_directories(dir_ / "prefix" / "bin");
  fs::create_directories(dir_ / "prefix" / "share" / "galvora" / "Language");
  platform::SetProgramFolder((dir_ / "prefix" / "bin").string());
  platform::SetUserFolders((dir_ / "home").string(), "");
  platform::SetWritableCheck([](const std::string&) { return true; });
  platform::SetEnvironmentLookup([](const std::string&) { return std::string(); });
  const std::string home = (dir_ / "home").string() + "/";
  EXPECT_EQ(platform::SettingsLocation().settingsFile, home + ".config/Galvora/Galvora.ini");
  EXPECT_EQ(platform::SettingsLocation().logFolder, home + ".local/state/Galvora/Logs/");
  const std::string beside = platform::ProgramFolder() + "Galvora.ini";
  WriteFile(beside, "");
  EXPECT_EQ(platform::SettingsLocation().settingsFile, beside);
}

// A user who cannot write the program's folder: closing ends the program, the
// settings and logs go to the per-user folders and the next start reads them.
TEST_F(AppTest, ReadOnlyProgramFolderKeepsSettingsAndLogsPerUser) {
  const fs::path program = dir_ / "program";
  fs::create_directories(program / "Language");
  fs::copy_file(fs::path(GALVORA_SOURCE_DIR) / "Language" / "English.ini",
                program / "Language" / "English.ini");
  platform::SetProgramFolder(program.string());
  const std::string programDir = platform::ProgramFolder();
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
  // What a user who is not the folder's owner meets, also when tests run as root.
  platform::SetWritableCheck([programDir](const std::string& f) { return f != programDir; });
  const fs::path config = dir_ / "home" / ".config" / "Galvora";
  const fs::path logs = dir_ / "home" / ".local" / "state" / "Galvora" / "Logs";

  StartProgram();
  EXPECT_TRUE(messages_.empty());  // the language came from the program's folder
  optionsWindow->saveActionLogBox->setChecked(true);
  optionsWindow->thumbnailWidthEdit->SetValue(321);
  const int linesOfFirstUse = logWindow->actionLog->count() + 2;  // closing line, empty line
  StopProgram();
  EXPECT_TRUE(TerminateRequested());
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(fs::exists(program / "Galvora.ini"));
  EXPECT_FALSE(fs::exists(program / "Logs"));
  EXPECT_TRUE(fs::exists(config / "Galvora.ini"));
  EXPECT_TRUE(fs::exists(logs / "Error.LOG"));
  EXPECT_TRUE(fs::exists(logs / "Action.LOG"));

  StartProgram();
  EXPECT_EQ(optionsWindow->thumbnailWidthEdit->Value(), 321);
  EXPECT_TRUE(optionsWindow->saveActionLogBox->isChecked());
  EXPECT_EQ(logWindow->actionLog->count(), linesOfFirstUse + 1);  // and this start's line
  EXPECT_TRUE(messages_.empty());
}
