#include "platform/settingsplace.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/appdir.h"
#include "platform/dirsearch.h"
#include "platform/userfolders.h"

namespace platform {
namespace {

std::function<bool(const std::string&)>& WritableCheck() {
  static std::function<bool(const std::string&)> check;
  return check;
}

std::function<std::string(const std::string&)>& EnvironmentLookup() {
  static std::function<std::string(const std::string&)> lookup;
  return lookup;
}

bool CanWrite(const std::string& folder) {
  if (WritableCheck()) return WritableCheck()(folder);
  return access(folder.c_str(), W_OK) == 0;
}

std::string Environment(const std::string& name) {
  if (EnvironmentLookup()) return EnvironmentLookup()(name);
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// An XDG base folder: the variable when it holds an absolute path (the
// standard says to ignore a relative one), else the default under home;
// empty without either.
std::string BaseFolder(const char* variable, const char* underHome) {
  const std::string value = Environment(variable);
  if (!value.empty() && value.front() == '/') return WithSeparator(value);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : WithSeparator(home) + underHome;
}

}  // namespace

SettingsPlace SettingsLocation() {
  const std::string program = ProgramFolder();
  const std::string name = ExecutableName();
  const std::string portable = program + name + ".ini";
  // An installed copy (its languages under ../share/galvora) never writes
  // beside itself, even when its folder happens to be writable.
  const bool installed = DataFolder() != program;
  if (FileExists(portable) || (!installed && CanWrite(program)))
    return {portable, program + "Logs/"};
  SettingsPlace place;
  if (const std::string base = BaseFolder("XDG_CONFIG_HOME", ".config/"); !base.empty()) {
    ForceDirectories(base + name);
    place.settingsFile = base + name + "/" + name + ".ini";
  }
  if (const std::string base = BaseFolder("XDG_STATE_HOME", ".local/state/"); !base.empty()) {
    place.logFolder = base + name + "/Logs/";
    ForceDirectories(place.logFolder);
  }
  return place;
}

void SetWritableCheck(std::function<bool(const std::string&)> check) {
  WritableCheck() = std::move(check);
}

void SetEnvironmentLookup(std::function<std::string(const std::string&)> lookup) {
  EnvironmentLookup() = std::move(lookup);
}

}  // namespace platform
