// Folders held open by descriptor, and files written whole inside them.
// Whoever can write in a folder we write to can swap any name in it for a
// link at any moment, and we often run as root: so every name is resolved
// inside a folder we hold open, a file is never created through a link, and
// a file appears under its name whole or not at all.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// What names a file or folder whatever its path: its device and inode.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// A regular file open for reading (Folder::OpenFile), closed with the object.
class ReadFile {
 public:
  ReadFile() = default;
  ReadFile(ReadFile&& other) noexcept;
  ReadFile& operator=(ReadFile&& other) noexcept;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile();

  bool IsOpen() const { return fd_ >= 0; }
  // Its size when it was opened.
  std::uint64_t Size() const { return size_; }
  // Reads its next bytes into `into`, up to `count`: fewer only at its end or
  // when reading failed (then Failed()).
  std::size_t Read(void* into, std::size_t count);
  bool Failed() const { return failed_; }

 private:
  friend class Folder;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

// An open folder, closed with the object. Errors are errno values.
class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // The folder at `path` (ending with "/" or not), of any length, links on
  // the way followed: check its Id where the way matters.
  static Folder Open(const std::string& path, int* error = nullptr);
  // Takes over an open folder descriptor; `path` is the folder's path.
  static Folder Adopt(int descriptor, std::string path);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The folder's path, ending with "/", as it was opened (for messages).
  const std::string& Path() const { return path_; }
  FileId Id() const;

  // The subfolder `name`, never through a link (a link gives ELOOP, a file
  // ENOTDIR).
  Folder OpenSubfolder(const std::string& name, int* error = nullptr) const;
  // The same, creating the subfolder first when there is none; nothing but
  // `name` itself is ever created.
  Folder MakeSubfolder(const std::string& name, int* error = nullptr) const;
  // The folder holding this one (through ".."); closed when there is none.
  Folder Parent(int* error = nullptr) const;
  // True when this folder is `tree` or lies anywhere below it, whatever
  // links led here: its parents are walked up to the root of the system.
  bool LiesInside(FileId tree) const;

  // Where the link `name` in this folder leads, through any chain of links:
  // the folder that holds the file it ends at (open) and the file's name
  // there in `target`. Closed when the chain is broken or too long, or ends
  // at anything but a regular file.
  Folder FollowFileLink(const std::string& name, std::string& target) const;

  // The regular file `name`, opened for reading without following a link
  // and without blocking on a pipe; closed when it cannot be (error: ELOOP
  // for a link, EINVAL for anything else that is no regular file).
  ReadFile OpenFile(const std::string& name, int* error = nullptr) const;
  // Reads at most `count` first bytes of the regular file `name` into `out`,
  // without following a link and without blocking on a pipe; false when it
  // is no regular file or cannot be read.
  bool ReadHead(const std::string& name, std::size_t count, std::string& out) const;
  // Removes the file or link `name`; false when it could not be removed.
  bool RemoveFile(const std::string& name) const;
  // Removes the subfolder `name` when it is empty (and is no link); false
  // otherwise.
  bool RemoveEmptySubfolder(const std::string& name) const;

  // A path to `name` in this folder for code that opens files by path (the
  // picture readers): it goes through this descriptor, so it stays short
  // however deep the folder lies, and no link swapped into the folder's own
  // path can redirect it. Open it without following a last link.
  std::string PathOf(const std::string& name) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// The kind of a name inside a folder, links not followed; Missing when there
// is no such name (or it cannot be looked at).
enum class EntryKind { Missing, File, Folder, Link, Other };
EntryKind KindOf(const Folder& folder, const std::string& name);

// A file written whole or not at all: created inside an open folder under a
// temporary name of fixed length (so a name near the system's 255-byte
// limit still fits), exclusively and never through a link, with the mode
// any new file gets; Publish renames it over its name in the same folder.
// A file neither published nor kept is removed when the object goes.
class NewFile {
 public:
  NewFile() = default;
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // False, with Error() set, when the file cannot be created.
  bool Create(const Folder& folder, const std::string& name);
  // The stream to write; null before Create and after Publish or Discard.
  std::FILE* Stream() const { return file_; }
  // Writes out and closes the file and puts it in place. False, with Error()
  // set, when a write failed or the rename did; nothing is left then.
  bool Publish();
  // Closes and removes the temporary file.
  void Discard();
  // The errno value of the last failure, or kReplaced.
  int Error() const { return error_; }
  // Where the temporary file was created under its own name: something else
  // stood there when it was renamed (another user swapped it).
  static constexpr int kReplaced = -1;

 private:
  int folder_ = -1;  // our own copy of the folder's descriptor
  std::FILE* file_ = nullptr;
  std::string name_, temp_;
  int error_ = 0;
};

// True when a write failure is the folder's: no file can be written there
// (no permission, a read-only or full disk, the folder gone). False when it
// is one name's (a folder in the file's place, a name too long, a swap).
bool IsFolderWriteError(int error);

// A short text saying why a write failed, for messages: "permission
// denied", "no space left on device", ... (the system's words, lower case).
std::string WriteErrorText(int error);

}  // namespace platform
