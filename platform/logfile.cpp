#include "platform/logfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& l : lines) bytes.append(l).append("\r\n");
  return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads a regular file whole, or from `from` on; false when it cannot.
bool ReadFrom(int fd, off_t from, std::string& bytes) {
  bytes.clear();
  char chunk[65536];
  while (true) {
    const ssize_t n = pread(fd, chunk, sizeof chunk, from);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(chunk, static_cast<std::size_t>(n));
    from += n;
  }
}

// The folder of a log file, opened, and the file's name in it.
struct LogFolder {
  int fd = -1;
  std::string name;
  explicit LogFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~LogFolder() {
    if (fd >= 0) close(fd);
  }
  LogFolder(const LogFolder&) = delete;
  LogFolder& operator=(const LogFolder&) = delete;
};

// The mode of the log file, to keep when it is replaced; 0644 for a new one.
mode_t ModeOf(const LogFolder& folder) {
  struct stat st {};
  if (fstatat(folder.fd, folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode)) {
    return st.st_mode & 07777;
  }
  return 0644;
}

// Writes `bytes` to a new file beside `name` and renames it over `name`:
// the file is whole or as it was.
bool ReplaceFile(const LogFolder& folder, const std::string& bytes, mode_t mode) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder.name + ".";
    for (int i = 0; i < 6; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
    fd =
        openat(folder.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && renameat(folder.fd, temp.c_str(), folder.fd, folder.name.c_str()) == 0;
  if (!ok) unlinkat(folder.fd, temp.c_str(), 0);
  return ok;
}

// Holds the folder's lock while a log file in it is merged. Another use of
// the program holds it for a few milliseconds at most; one that never lets
// go (a stopped process) delays the save by five seconds, not forever.
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    held_ = true;
  }
  ~FolderLock() {
    if (held_) flock(fd_, LOCK_UN);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines) {
  const LogFolder folder(path);
  return folder.fd >= 0 && ReplaceFile(folder, Joined(lines), ModeOf(folder));
}

bool ReadLogFile(const std::string& path, std::vector<std::string>& lines) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Of a long file, the lines that start within its last kLogFileLimit bytes.
  const off_t limit = static_cast<off_t>(kLogFileLimit);
  const bool tail = ok && st.st_size > limit;
  ok = ok && ReadFrom(fd, tail ? st.st_size - limit - 1 : 0, bytes);
  close(fd);
  if (!ok) return false;
  std::string_view text(bytes);
  if (tail) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      text = {};
    } else {
      text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
  }
  lines = SplitLines(text);
  return true;
}

bool MergeLogFile(const std::string& path, const std::vector<std::string>& loaded,
                  const std::vector<std::string>& lines) {
  const LogFolder folder(path);
  if (folder.fd < 0) return false;
  const FolderLock lock(folder.fd);
  // The list's new lines, and the loaded lines it no longer holds.
  std::unordered_map<std::string, std::size_t> removed;
  for (const std::string& l : loaded) ++removed[l];
  std::vector<std::string> added;
  for (const std::string& l : lines) {
    const auto it = removed.find(l);
    if (it != removed.end() && it->second > 0) {
      --it->second;
    } else {
      added.push_back(l);
    }
  }
  // The file as it is now: what this use loaded and what others added since.
  std::vector<std::string> merged;
  bool rotate = false;
  const int fd = openat(folder.fd, folder.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) return false;  // a link or something unreadable in the way
  if (fd >= 0) {
    struct stat st {};
    std::string bytes;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    rotate = static_cast<std::uintmax_t>(st.st_size) > kLogFileLimit;
    const bool read = regular && (rotate || ReadFrom(fd, 0, bytes));
    close(fd);
    if (!read) return false;  // a folder in the way, or a read error
    if (!rotate) {
      for (std::string& l : SplitLines(bytes)) {
        const auto it = removed.find(l);
        if (it != removed.end() && it->second > 0) {
          --it->second;
        } else {
          merged.push_back(std::move(l));
        }
      }
    }
  }
  merged.insert(merged.end(), added.begin(), added.end());
  std::string bytes = Joined(merged);
  const mode_t mode = ModeOf(folder);
  if (rotate || bytes.size() > kLogFileLimit) {
    const std::string older = folder.name + ".1";
    if (renameat(folder.fd, folder.name.c_str(), folder.fd, older.c_str()) != 0 && errno != ENOENT)
      return false;
    bytes = Joined(added);
  }
  return ReplaceFile(folder, bytes, mode);
}
