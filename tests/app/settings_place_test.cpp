// Where the settings file and the logs live: beside a program whose folder
// can be written or holds Galvora.ini, else in the user's XDG folders.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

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

namespace {
// Sets HOME (unset for nullptr) and the account's home for one scope.
class HomeScope {
 public:
  HomeScope(const char* home, const std::string& account) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    if (home == nullptr) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", home, 1);
    }
    platform::SetUserFolders("", "");
    platform::SetAccountHomeLookup([account] { return account; });
  }
  ~HomeScope() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    platform::SetAccountHomeLookup({});
  }

 private:
  std::optional<std::string> saved_;
};
}  // namespace

// The home is HOME when it names a folder, else the account's home when that
// exists; never the root of the file system, where settings would land in
// /.config with HOME unset.
TEST_F(AppTest, HomeFolderIsNeverTheRoot) {
  const std::string home = (dir_ / "home").string(), account = (dir_ / "account").string();
  const std::string missing = (dir_ / "nonexistent").string();
  fs::create_directories(account);
  struct Case {
    const char* what;
    std::optional<std::string> variable;
    std::string account;
    std::string expected;
  } cases[] = {
      {"HOME", home, account, home},
      {"HOME with a separator", home + "/", account, home},
      {"HOME unset", std::nullopt, account, account},
      {"HOME empty", "", account, account},
      {"HOME the root", "/", account, account},
      {"HOME relative", "home", account, account},
      {"HOME missing", missing, account, account},
      {"no HOME, account home missing", std::nullopt, missing, ""},
      {"no HOME, account home the root", std::nullopt, "/", ""},
      {"no HOME, no account", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    const HomeScope scope(c.variable ? c.variable->c_str() : nullptr, c.account);
    ASSERT_EQ(platform::HomeFolder(), c.expected) << c.what;
  }
}

// An installed copy run without a home (cron, a service) keeps no settings
// or logs, says so once, and writes nothing anywhere.
TEST_F(AppTest, WithoutAHomeNothingIsKeptAndTheUserIsTold) {
  InstallLanguages();
  const std::string program = ProgramDir();
  platform::SetWritableCheck([program](const std::string& f) { return f != program; });
  const HomeScope scope(nullptr, (dir_ / "nonexistent").string());
  ASSERT_EQ(platform::HomeFolder(), "");
  EXPECT_TRUE(platform::SettingsLocation().settingsFile.empty());
  EXPECT_TRUE(platform::SettingsLocation().logFolder.empty());
  const auto before = std::distance(fs::recursive_directory_iterator(dir_), {});
  StartProgram();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find("No home folder"), std::string::npos);
  optionsWindow->saveActionLogBox->setChecked(true);
  StopProgram();
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir_), {}), before);
  EXPECT_FALSE(fs::exists(dir_ / "nonexistent"));
}

// A settings file past a few megabytes is not read (the defaults are used,
// with a message) and closing leaves it exactly as it was.
TEST_F(AppTest, OversizedSettingsFileIsLeftAsItIs) {
  InstallLanguages();
  const std::string ini = ProgramDir() + "Galvora.ini";
  const std::string head = "[save pref geneneration]\r\nLargeur Thumbnails=321\r\n;";
  WriteFile(ini, head);
  fs::resize_file(ini, std::uintmax_t{48} << 20);
  const auto written = fs::last_write_time(ini);
  StartProgram();
  EXPECT_EQ(optionsWindow->thumbnailWidthEdit->Value(), 100);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find("Galvora.ini is larger than 4 MB"), std::string::npos);
  optionsWindow->thumbnailWidthEdit->SetValue(150);
  StopProgram();
  EXPECT_EQ(fs::file_size(ini), std::uintmax_t{48} << 20);
  EXPECT_EQ(fs::last_write_time(ini), written);
  std::ifstream in(ini, std::ios::binary);
  std::string start(head.size(), ' ');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, head);
}
