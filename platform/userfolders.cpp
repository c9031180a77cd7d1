#include "platform/userfolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform {
namespace {
struct Override {
  std::string home;
  std::string pictures;
};
Override& Folders() {
  static Override o;
  return o;
}

std::string WithoutSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::function<std::string()>& AccountHomeLookup() {
  static std::function<std::string()> lookup;
  return lookup;
}

// The home folder the password database gives the running user.
std::string AccountHome() {
  if (AccountHomeLookup()) return AccountHomeLookup()();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr)
    return {};
  return found->pw_dir;
}

// A home the program may keep files under: an existing folder named by an
// absolute path, and not the root of the file system (HOME unset, or an
// account whose home is "/" or "/nonexistent", must not lead to /.config).
bool UsableHome(const std::string& path) {
  struct stat st {};
  return !path.empty() && path.front() == '/' && WithoutSeparator(path) != "/" &&
         stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder with symbolic links and "." or ".." resolved, when it exists.
std::string Canonical(const std::string& folder) {
  std::error_code ec;
  const auto p = std::filesystem::canonical(folder, ec);
  return WithoutSeparator(ec ? folder : p.string());
}
}  // namespace

std::string HomeFolder() {
  if (!Folders().home.empty()) return Folders().home;
  const char* variable = std::getenv("HOME");
  if (variable != nullptr && UsableHome(variable)) return WithoutSeparator(variable);
  const std::string account = AccountHome();
  return UsableHome(account) ? WithoutSeparator(account) : std::string();
}

void SetAccountHomeLookup(std::function<std::string()> lookup) {
  AccountHomeLookup() = std::move(lookup);
}

std::string PicturesFolder() {
  if (!Folders().home.empty()) return Folders().pictures;
  if (HomeFolder().empty()) return {};
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Without a Pictures folder of its own the desktop names the home folder.
  if (pictures.isEmpty() || !QDir(pictures).exists()) return {};
  const std::string p = WithoutSeparator(pictures.toStdString());
  return Canonical(p) == Canonical(HomeFolder()) ? std::string() : p;
}

void SetUserFolders(const std::string& home, const std::string& pictures) {
  Folders() = {WithoutSeparator(home),
               pictures.empty() ? std::string() : WithoutSeparator(pictures)};
}

bool IsWideFolder(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string c = Canonical(folder);
  const std::string home = HomeFolder();
  return c == "/" || (!home.empty() && c == Canonical(home));
}

}  // namespace platform
