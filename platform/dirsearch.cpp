/*
 * Lists an open folder's entries through a duplicate of its descriptor, matches names against
 * wildcard masks ignoring case, and answers whether a path is a file or a folder, or creates a
 * folder. Kinds come from the listing's d_type, and KindOf is asked only when that field is
 * unknown.
 */
#include "platform/dirsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask == "*.*" || mask == "*") return true;
  // "*" and an ASCII ending ("*.jpg", the picture types): compared at once.
  const std::string_view end = std::string_view(mask).substr(1);
  if (mask[0] == '*' && std::all_of(end.begin(), end.end(), [](char c) {
        return c > 0 && c != '*' && c != '?' && c != '[' && c != '\\';
      })) {
    if (name.size() < end.size()) return false;
    const char* tail = name.data() + name.size() - end.size();
    for (std::size_t i = 0; i < end.size(); ++i) {
      char a = tail[i], b = end[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      if (a != b) return false;
    }
    return true;
  }
  return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool ListFolder(const Folder& folder, std::vector<FolderEntry>& entries, int* error) {
  entries.clear();
  // The listing takes a descriptor of its own: the folder stays open.
  const int fd = folder.IsOpen() ? fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  // On success, fdopendir owns the duplicate and closedir closes it; on failure, the duplicate is
  // closed by hand below.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fd < 0 ? nullptr : fdopendir(fd), closedir);
  if (!dir) {
    const int e = folder.IsOpen() ? errno : EBADF;
    if (fd >= 0) close(fd);
    if (error != nullptr) *error = e;
    return false;
  }
  rewinddir(dir.get());  // the position is shared with the folder's descriptor
  // errno is cleared before each readdir, so a null return with errno still 0 is the end of the
  // listing, while a nonzero errno is a read error.
  errno = 0;
  while (const dirent* d = readdir(dir.get())) {
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    FolderEntry& e = entries.emplace_back();
    e.name = n;
    switch (d->d_type) {
      case DT_REG:
        e.kind = EntryKind::File;
        break;
      case DT_DIR:
        e.kind = EntryKind::Folder;
        break;
      case DT_LNK:
        e.kind = EntryKind::Link;
        break;
      case DT_UNKNOWN:
        // Some file systems leave d_type unknown; KindOf then stats the name without following
        // links.
        e.kind = KindOf(folder, e.name);
        break;
      default:
        e.kind = EntryKind::Other;
    }
    errno = 0;
  }
  if (errno != 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Anything that is not a folder counts as a file here, and links are followed.
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The error from create_directories is not used; success is judged by whether the folder exists
  // afterwards, so a folder already there counts.
  return DirectoryExists(path);
}

}  // namespace platform
