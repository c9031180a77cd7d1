// Where the settings file and the logs live. This is the one place that
// decides it; everything that reads or writes them asks here.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct SettingsPlace {
  std::string settingsFile;  // full path of Galvora.ini; empty: none is kept
  std::string logFolder;     // the Logs folder, with a trailing separator; empty: none
};

// Beside the program when it already holds Galvora.ini, or when its folder
// can be written and is not an installed copy (one whose languages are under
// ../share/galvora): a portable copy. Otherwise the settings file goes to
// $XDG_CONFIG_HOME/Galvora/ (default ~/.config/Galvora/) and the Logs folder
// to $XDG_STATE_HOME/Galvora/ (default ~/.local/state/Galvora/Logs/); both are
// created when missing. Without a home folder (HomeFolder is empty) and
// without the XDG variable, the per-user file or folder is empty: nothing of
// it is kept. Start-up reads and closing writes through this same answer, so
// what one use saves the next one reads.
SettingsPlace SettingsLocation();

// Tests: replaces the answer to "can this folder be written?" (the system's
// answer for the running user by default) and the lookup of the environment
// variables XDG_CONFIG_HOME and XDG_STATE_HOME (the process's own by default).
// An empty function restores the default. The home folder is HomeFolder's.
void SetWritableCheck(std::function<bool(const std::string& folder)> check);
void SetEnvironmentLookup(std::function<std::string(const std::string& name)> lookup);

}  // namespace platform
