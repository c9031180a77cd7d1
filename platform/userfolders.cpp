#include "platform/userfolders.h"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>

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

// The folder with symbolic links and "." or ".." resolved, when it exists.
std::string Canonical(const std::string& folder) {
  std::error_code ec;
  const auto p = std::filesystem::canonical(folder, ec);
  return WithoutSeparator(ec ? folder : p.string());
}
}  // namespace

std::string HomeFolder() {
  if (!Folders().home.empty()) return Folders().home;
  return WithoutSeparator(QDir::homePath().toStdString());
}

std::string PicturesFolder() {
  if (!Folders().home.empty()) return Folders().pictures;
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
  return c == "/" || c == Canonical(HomeFolder());
}

}  // namespace platform
