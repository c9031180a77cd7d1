/*
 * Wraps descriptors of folders and files so that work below a folder goes relative to its open
 * descriptor rather than re-resolving a path. Folder holds a descriptor and a path ending in "/".
 * ReadFile reads a regular file opened from a Folder. NewFile writes under a random hidden name in
 * a folder and renames the file to its final name on Publish. Each class owns its descriptor
 * alone, can be moved but leaves -1 behind, and closes the descriptor when destroyed; errors come
 * back as errno values through optional int pointers.
 */
#include "platform/folder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace platform {

namespace {

// O_DIRECTORY makes opening fail on anything but a folder, and O_CLOEXEC keeps the descriptors out
// of child processes.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

std::string WithSeparator(std::string path) {
  // An empty path stands for the current folder.
  if (path.empty()) path = "./";
  if (path.back() != '/') path += '/';
  return path;
}

// Opens `path` below `dir` (a descriptor or AT_FDCWD) in pieces shorter than
// the system's path limit; -1 with errno set when it cannot.
int OpenInPieces(int dir, const std::string& path) {
  std::size_t pos = 0;
  int current = dir;
  while (pos < path.size()) {
    std::size_t end = path.size();
    // Each piece ends at the last "/" within PATH_MAX-1 bytes of its start; a single component
    // that long or longer gives ENAMETOOLONG. With PATH_MAX 4096 and a 5000-byte path, the first
    // piece ends at the last "/" before offset 4095, and the next piece starts after that "/".
    if (end - pos >= PATH_MAX) {
      end = path.rfind('/', pos + PATH_MAX - 1);
      if (end == std::string::npos || end <= pos) {
        if (current != dir) close(current);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    const int next = openat(current, path.substr(pos, end - pos).c_str(), kFolderFlags);
    // errno is saved because closing the previous descriptor may overwrite it.
    const int saved = errno;
    // Each intermediate descriptor is closed once the next one is open; the caller's dir is never
    // closed here.
    if (current != dir) close(current);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    current = next;
    pos = end + 1;
  }
  // If no piece was opened, "." is reopened, so the caller always receives a descriptor of its
  // own.
  return current == dir ? openat(dir, ".", kFolderFlags) : current;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  // Two stats name the same file when the device, the inode and the file type all agree.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// A name of fixed length that no picture or page is given.
std::string TemporaryName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random(std::random_device{}());
  std::string name = ".galvora-";
  // The generator is seeded once per thread; the modulus is 36, since sizeof counts the
  // terminating null.
  for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof(kLetters) - 1)];
  return name + ".tmp";
}

}  // namespace

ReadFile::ReadFile(ReadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), failed_(other.failed_) {}

ReadFile& ReadFile::operator=(ReadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    failed_ = other.failed_;
  }
  return *this;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) close(fd_);
}

std::size_t ReadFile::Read(void* into, std::size_t count) {
  std::size_t got = 0;
  // Loops until count bytes, end of file or an error, and retries on EINTR. A read of 0 is end of
  // file and leaves failed_ unchanged; a negative read sets failed_, which then stays set. Asking
  // for 100 bytes of a 60-byte file returns 60 with Failed false.
  while (fd_ >= 0 && got < count) {
    const ssize_t n = read(fd_, static_cast<char*>(into) + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = failed_ || n < 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

Folder Folder::Open(const std::string& path, int* error) {
  const std::string full = WithSeparator(path);
  int fd;
  // A path shorter than PATH_MAX is opened whole; a longer one is opened piece by piece, from the
  // root when it is absolute and from the current folder when it is relative.
  if (full.size() < PATH_MAX) {
    fd = open(full.c_str(), kFolderFlags);
  } else if (full[0] == '/') {
    const int root = open("/", kFolderFlags);
    fd = root < 0 ? -1 : OpenInPieces(root, full.substr(1));
    const int saved = errno;
    if (root >= 0) close(root);
    errno = saved;
  } else {
    fd = OpenInPieces(AT_FDCWD, full);
  }
  // error is 0 on success; on failure the Folder returned is not open but still carries the path.
  SetError(error, fd < 0 ? errno : 0);
  return Adopt(fd, full);
}

Folder Folder::Adopt(int descriptor, std::string path) {
  Folder f;
  f.fd_ = descriptor;
  f.path_ = WithSeparator(std::move(path));
  return f;
}

FileId Folder::Id() const {
  struct stat st {};
  // An unopened folder or a failed fstat gives a default FileId.
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

Folder Folder::OpenSubfolder(const std::string& name, int* error) const {
  // O_NOFOLLOW makes a link of that name fail to open instead of leading into another tree.
  const int fd = fd_ < 0 ? -1 : openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW);
  SetError(error, fd_ < 0 ? EBADF : fd < 0 ? errno : 0);
  return Adopt(fd, path_ + name);
}

Folder Folder::MakeSubfolder(const std::string& name, int* error) const {
  // An existing entry of that name is not an error here; OpenSubfolder then fails if the entry is
  // not a real folder.
  if (fd_ >= 0 && mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
    SetError(error, errno);
    return Adopt(-1, path_ + name);
  }
  return OpenSubfolder(name, error);
}

Folder Folder::Parent(int* error) const {
  const int fd = fd_ < 0 ? -1 : openat(fd_, "..", kFolderFlags);
  SetError(error, fd_ < 0 ? EBADF : fd < 0 ? errno : 0);
  // The descriptor follows ".." on the system, while the path only drops its last component as
  // text: "/a/b/" becomes "/a/", and "/" stays "/".
  std::string parent = path_;
  if (parent.size() > 1) {
    parent.pop_back();
    parent.erase(parent.rfind('/') + 1);
  }
  return Adopt(fd, parent);
}

bool Folder::LiesInside(FileId tree) const {
  FileId id = Id();
  if (id == tree) return true;
  // Each step holds only the current ancestor open. For /a/b/c with tree set to the id of /a, the
  // walk compares c, then b, then a, and returns true there.
  for (Folder up = Parent(); up.IsOpen(); up = up.Parent()) {
    const FileId above = up.Id();
    if (above == tree) return true;
    if (above == id) return false;  // the root of the system is its own parent
    id = above;
  }
  return false;
}

// Follows up to 40 links from name to a regular file and sets target to that file's own name. It
// returns a folder holding the file: a new descriptor of this folder if no hop moved elsewhere,
// else the folder of the last link's target. An unopened Folder comes back for a dangling or
// looping chain, a non-file at the end, or a link ending in "/", "." or "..".
Folder Folder::FollowFileLink(const std::string& name, std::string& target) const {
  constexpr int kMaxLinks = 40;  // as the system allows in one path
  target = name;
  Folder where;
  const Folder* at = this;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    const EntryKind kind = KindOf(*at, target);
    if (kind == EntryKind::File) {
      return at == this ? Adopt(fcntl(fd_, F_DUPFD_CLOEXEC, 0), path_) : std::move(where);
    }
    if (kind != EntryKind::Link) break;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlinkat(at->fd_, target.c_str(), link.data(), link.size());
    // A result that fills the buffer may be truncated, so it is rejected.
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) break;
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = link.rfind('/');
    // With no "/", npos + 1 is 0, so the whole link text becomes the name and the search stays in
    // the same folder.
    target = link.substr(slash + 1);
    if (target.empty() || target == "." || target == "..") break;
    if (slash != std::string::npos) {
      const std::string folder = link.substr(0, slash + 1);
      const int fd = folder[0] == '/' ? open(folder.c_str(), kFolderFlags)
                                      : openat(at->fd_, folder.c_str(), kFolderFlags);
      if (fd < 0) break;
      where = Adopt(fd, folder[0] == '/' ? folder : at->path_ + folder);
      at = &where;
    }
  }
  return Folder();
}

ReadFile Folder::OpenFile(const std::string& name, int* error) const {
  ReadFile file;
  // O_NOFOLLOW refuses a link and O_NONBLOCK keeps the open from waiting on a FIFO; anything that
  // is not a regular file is closed below and reported as EINVAL.
  file.fd_ =
      fd_ < 0 ? -1 : openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int why = fd_ < 0 ? EBADF : file.fd_ < 0 ? errno : 0;
  struct stat st {};
  if (file.fd_ >= 0 && fstat(file.fd_, &st) != 0) {
    why = errno;
  } else if (file.fd_ >= 0 && !S_ISREG(st.st_mode)) {
    why = EINVAL;
  }
  if (why != 0 && file.fd_ >= 0) close(std::exchange(file.fd_, -1));
  // The size is taken from the fstat made at opening; a file that is not open has size 0.
  file.size_ = file.IsOpen() ? static_cast<std::uint64_t>(st.st_size) : 0;
  SetError(error, why);
  return file;
}

bool Folder::ReadHead(const std::string& name, std::size_t count, std::string& out) const {
  out.clear();
  ReadFile file = OpenFile(name);
  if (!file.IsOpen()) return false;
  out.resize(count);
  out.resize(file.Read(out.data(), count));
  // A file shorter than count yields all of its bytes and true; a read error clears out and yields
  // false.
  if (file.Failed()) out.clear();
  return !file.Failed();
}

bool Folder::RemoveFile(const std::string& name) const {
  return fd_ >= 0 && unlinkat(fd_, name.c_str(), 0) == 0;
}

bool Folder::RemoveEmptySubfolder(const std::string& name) const {
  return fd_ >= 0 && unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

std::string Folder::PathOf(const std::string& name) const {
  // Whether /proc/self/fd can be searched is checked once per process. When it can, the path goes
  // through this folder's descriptor, so it reaches the same folder even after the folder has been
  // moved.
  static const bool descriptorPaths = access("/proc/self/fd", X_OK) == 0;
  if (!descriptorPaths || fd_ < 0) return path_ + name;
  return "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
}

EntryKind KindOf(const Folder& folder, const std::string& name) {
  struct stat st {};
  // Links are reported as links, not followed. Any failure, including a folder that is not open,
  // gives Missing.
  if (fstatat(folder.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return EntryKind::Other;
}

NewFile::NewFile(NewFile&& other) noexcept { *this = std::move(other); }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    // The target first removes its own temporary file and closes its folder, then takes over the
    // other's.
    Discard();
    if (folder_ >= 0) close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    file_ = std::exchange(other.file_, nullptr);
    name_ = std::move(other.name_);
    temp_ = std::exchange(other.temp_, std::string());
    error_ = other.error_;
  }
  return *this;
}

NewFile::~NewFile() {
  Discard();
  if (folder_ >= 0) close(folder_);
}

bool NewFile::Create(const Folder& folder, const std::string& name) {
  Discard();
  if (folder_ >= 0) close(folder_);
  name_ = name;
  // The NewFile keeps its own duplicate of the folder descriptor, so it stays bound to that folder
  // even after the Folder is closed or moved.
  folder_ = folder.IsOpen() ? fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  if (folder_ < 0) {
    error_ = folder.IsOpen() ? errno : EBADF;
    return false;
  }
  // Up to 100 random names are tried. O_EXCL with O_NOFOLLOW makes creation fail on any existing
  // entry, links included, and only EEXIST leads to another try; after 100 collisions, error_
  // stays EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = TemporaryName();
    // The mode of any new file, the creation mask applied by the system.
    const int fd =
        openat(folder_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      error_ = errno;
      temp_.clear();
      if (error_ == EEXIST) continue;
      return false;
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
      error_ = errno;
      close(fd);
      // Discard removes the temporary file just created, since temp_ still names it.
      Discard();
      return false;
    }
    error_ = 0;
    return true;
  }
  return false;
}

// Flushes and closes the stream, checks that the temporary name still names the file written,
// renames it, then checks the final name. Any failure leaves errno, EIO or kReplaced in error_ and
// removes the temporary file. Publish without a successful Create fails with EBADF unless Create
// already stored an error.
bool NewFile::Publish() {
  if (file_ == nullptr) {
    if (error_ == 0) error_ = EBADF;
    Discard();
    return false;
  }
  bool ok = std::fflush(file_) == 0;
  if (!ok) error_ = errno;
  // ferror reports a write error from an earlier fwrite that a later successful flush would not
  // reveal.
  if (ok && std::ferror(file_) != 0) {
    ok = false;
    error_ = EIO;
  }
  // The file stays open until it is in place: while it is, its inode cannot
  // be freed and given to something else put under our names.
  const int held = fcntl(fileno(file_), F_DUPFD_CLOEXEC, 0);
  struct stat own {};
  // own records the device and inode of the written file for the checks made after closing.
  if ((held < 0 || fstat(held, &own) != 0) && ok) {
    ok = false;
    error_ = errno;
  }
  // fclose also closes the stream's descriptor, so held had to be duplicated first.
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    error_ = errno;
  }
  file_ = nullptr;
  // The temporary name must still be our file, and then the name it was
  // renamed to: the folder's other writers could have put a link there. A
  // link that won the race after the rename is taken away again.
  struct stat st {};
  if (ok &&
      (fstatat(folder_, temp_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, own))) {
    ok = false;
    error_ = NewFile::kReplaced;
  }
  // renameat replaces any existing entry of the final name.
  if (ok && renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) {
    ok = false;
    error_ = errno;
  }
  if (ok) {
    // Once the file is renamed, temp_ is cleared so that Discard no longer unlinks anything; a
    // failed check after this removes only a link, and any other file at the final name is left in
    // place.
    temp_.clear();
    if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, own)) {
      if (S_ISLNK(st.st_mode)) unlinkat(folder_, name_.c_str(), 0);
      ok = false;
      error_ = NewFile::kReplaced;
    }
  }
  if (held >= 0) close(held);
  if (!ok) Discard();
  return ok;
}

void NewFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Discard only unlinks the temporary name, so a published file is never removed by it.
  if (!temp_.empty() && folder_ >= 0) unlinkat(folder_, temp_.c_str(), 0);
  temp_.clear();
}

bool IsFolderWriteError(int error) {
  // kReplaced and errors about a particular entry or its name give false; every other value, 0
  // included, gives true.
  switch (error) {
    case NewFile::kReplaced:
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
    case EBUSY:
    case ENAMETOOLONG:
      return false;
    default:
      return true;
  }
}

std::string WriteErrorText(int error) {
  if (error == NewFile::kReplaced) return "replaced by someone else while the run worked on it";
  // strerrordesc_np, a glibc function, gives the untranslated description, or null for an unknown
  // value.
  const char* text = strerrordesc_np(error);
  std::string s = text != nullptr ? text : "error " + std::to_string(error);
  // The first letter is lowered unless the second is also upper case, so "No space left on device"
  // becomes "no space left on device" while a leading acronym stays as it is.
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && (s.size() < 2 || s[1] < 'A' || s[1] > 'Z')) {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  return s;
}

}  // namespace platform
