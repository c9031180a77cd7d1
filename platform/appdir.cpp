/*
 * Finds the program's folder from the link the system keeps to the running executable, unless
 * SetProgramFolder stored a folder, and derives from it the folder holding the data. The stored
 * folder is a function-local static that every call reads, so setting it affects only later calls.
 */
#include "platform/appdir.h"

#include <filesystem>

namespace platform {
namespace {
std::string& OverrideFolder() {
  static std::string folder;
  return folder;
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, a bare relative name is returned instead; its parent_path is
  // empty, so ProgramFolder then yields "/".
  return ec ? std::filesystem::path("Galvora") : p;
}
}  // namespace

std::string ProgramFolder() {
  if (!OverrideFolder().empty()) return OverrideFolder();
  std::string dir = ExecutablePath().parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string DataFolder() {
  namespace fs = std::filesystem;
  const std::string program = ProgramFolder();
  std::error_code ec;
  if (fs::is_directory(program + "Language", ec)) return program;
  const fs::path installed = fs::path(program) / ".." / "share" / "galvora";
  if (fs::is_directory(installed / "Language", ec))
    return fs::weakly_canonical(installed, ec).string() + "/";
  return program;
}

void SetProgramFolder(const std::string& folder) {
  OverrideFolder() = folder;
  if (!folder.empty() && folder.back() != '/') OverrideFolder() += '/';
}

std::string ExecutableName() { return "Galvora"; }

std::string ProgramFileVersion() { return GALVORA_FILE_VERSION; }

}  // namespace platform
