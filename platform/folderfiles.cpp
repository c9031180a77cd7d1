/*
 * Holds one folder's descriptor and reaches its entries only through it: the folder is opened by
 * path or under a parent without following a last link, and listing, reading and removing all use
 * calls relative to that descriptor. Listing goes through ForEachEntry, which works on a duplicate
 * so the handle's own descriptor stays open. A handle whose open failed (fd_ below zero) answers
 * every request with an empty list or false.
 */
#include "platform/folderfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace platform {

namespace {

// Every entry of the folder `fd` with its type, as readdir gives it.
template <typename Visit>
void ForEachEntry(int fd, Visit visit) {
  // fdopendir takes ownership of the descriptor it is given and closedir closes it, so it gets a
  // copy and fd_ stays open for the handle's other calls.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(copy), closedir);
  if (!dir) {
    // fdopendir failed, so nothing owns the copy yet and it must be closed here.
    close(copy);
    return;
  }
  // The copy shares its position with fd_, so an earlier listing may have left it at the end;
  // rewinding starts every listing at the first entry.
  rewinddir(dir.get());
  while (const dirent* d = readdir(dir.get())) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    visit(name, d->d_type);
  }
}

}  // namespace

FolderHandle::FolderHandle(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

FolderHandle::FolderHandle(const FolderHandle& parent, const std::string& name)
    : fd_(parent.fd_ < 0
              ? -1
              : openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) close(fd_);
}

std::vector<std::string> FolderHandle::Names() const {
  std::vector<std::string> names;
  if (fd_ >= 0)
    ForEachEntry(fd_, [&](const std::string& name, unsigned char) { names.push_back(name); });
  return names;
}

std::vector<std::string> FolderHandle::RegularFiles() const {
  std::vector<std::string> names;
  if (fd_ < 0) return names;
  ForEachEntry(fd_, [&](const std::string& name, unsigned char type) {
    // Some file systems leave the type unknown; fstatat then decides without following a link, so
    // a link to a regular file is left out.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        names.push_back(name);
      }
    } else if (type == DT_REG) {
      names.push_back(name);
    }
  });
  return names;
}

bool FolderHandle::ReadHead(const std::string& name, std::size_t count, std::string& out) const {
  if (fd_ < 0) return false;
  // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps opening a pipe from waiting for a
  // writer.
  const int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The check is made on the opened descriptor, so it is about the very file that is read, even if
  // the name is swapped meanwhile.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out.resize(count);
    // One read call; out is cut to what it returned, e.g. count 16 on a 10-byte file leaves 10
    // bytes, and emptied on failure.
    const ssize_t n = read(fd, out.data(), count);
    ok = n >= 0;
    out.resize(ok ? static_cast<std::size_t>(n) : 0);
  }
  close(fd);
  return ok;
}

bool FolderHandle::RemoveFile(const std::string& name) const {
  // With no flags, unlinkat removes a link itself, never its target, and refuses a folder.
  return fd_ >= 0 && unlinkat(fd_, name.c_str(), 0) == 0;
}

bool FolderHandle::RemoveEmptyFolder(const std::string& name) const {
  return fd_ >= 0 && unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace platform
