// The files of one folder, reached through the folder's own descriptor: the
// folder is opened without following a link in its last component, and its
// files are listed, read and removed relative to it, never through a link.
// A link planted in the folder's place, or among its files, leads nowhere.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

class FolderHandle {
 public:
  // Opens the folder at `path` (a folder the caller already trusts: links
  // on the way are followed); IsOpen() is false when it cannot be opened.
  explicit FolderHandle(const std::string& path);
  // Opens the subfolder `name` of `parent`, which must not be a link.
  FolderHandle(const FolderHandle& parent, const std::string& name);
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The names of every entry but "." and "..", in no particular order.
  std::vector<std::string> Names() const;
  // The names of the regular files (no link, folder or device).
  std::vector<std::string> RegularFiles() const;
  // Reads at most `count` first bytes of the regular file `name` into `out`,
  // without following a link and without blocking on a pipe; false when it
  // is no regular file or cannot be read.
  bool ReadHead(const std::string& name, std::size_t count, std::string& out) const;
  // Removes the file (or link) `name`; false when it could not be removed.
  bool RemoveFile(const std::string& name) const;
  // Removes the subfolder `name` when it is empty (and is no link); false
  // otherwise.
  bool RemoveEmptyFolder(const std::string& name) const;

 private:
  int fd_ = -1;
};

}  // namespace platform
