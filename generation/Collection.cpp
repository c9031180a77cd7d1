#include "generation/Collection.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>

#include "platform/collate.h"
#include "platform/ticks.h"

TFileList* FileList = nullptr;

void TFileList::Add(std::string path) {
  items_.push_back(std::move(path));
  sorted_ = false;
}

void TFileList::Clear() {
  items_.clear();
  sorted_ = true;
}

void TFileList::Sort() {
  if (sorted_) return;
  platform::SortUniquePaths(items_);
  sorted_ = true;
}

int TFileList::Count() {
  Sort();
  return static_cast<int>(items_.size());
}

const std::string& TFileList::operator[](int i) {
  Sort();
  return items_[static_cast<std::size_t>(i)];
}

void TFileList::RemoveInFolderNamed(const std::string& name) {
  if (name.empty()) return;
  Sort();
  const std::string tail = "/" + name + "/";
  std::erase_if(items_, [&](const std::string& s) {
    const std::size_t slash = s.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string_view folder = std::string_view(s).substr(0, slash + 1);
    return folder.ends_with(tail) || folder == tail.substr(1);
  });
}

void TFileList::SetCapacity(std::size_t capacity) {
  capacity_ = std::max(capacity, items_.size());
  if (capacity_ > items_.capacity()) {
    items_.reserve(capacity_);
  } else {
    items_.shrink_to_fit();
  }
}

namespace {

// Log texts: a file or folder that cannot be read; a linked folder left out.
constexpr int kUnreadableText = 11040;
constexpr int kOutsideLinkText = 11041;

// The driver handles its pending events at most this often during a collection.
constexpr std::uint32_t kEventInterval = 15;

class ThrottledEvents {
 public:
  explicit ThrottledEvents(RunReporter& reporter) : reporter_(reporter) {}
  void operator()() {
    const std::uint32_t now = platform::GetTickCount();
    if (now - last_ >= kEventInterval) {
      last_ = now;
      reporter_.ProcessEvents();
    }
  }

 private:
  RunReporter& reporter_;
  std::uint32_t last_ = 0;
};

using Matcher = std::function<bool(const std::string& name)>;

// What one walk carries down the tree.
struct WalkState {
  std::string root;  // real path of the start folder
  std::set<std::pair<dev_t, ino_t>>
      seen;  // folders entered, so a link back to a parent cannot loop
  // Receives the log lines and events of a run's collection; none for other walks.
  RunReporter* reporter = nullptr;
  std::function<void()> idle = [] {};  // called on entering each folder
  int unreadable = 0;                  // files and folders that could not be read
};

void ReportError(WalkState& state, int key, const std::string& path) {
  if (state.reporter != nullptr) state.reporter->ErrorLine(key, path);
}

// Reports a file or folder the walk cannot read: logged, and counted with the errors.
void ReportUnreadable(WalkState& state, const std::string& path) {
  ++state.unreadable;
  ReportError(state, kUnreadableText, path);
}

// True when `path` is a link to a folder whose real path lies outside the
// walk's start folder: such a folder is not entered, and the link is logged.
bool LinksOutside(const std::string& path, WalkState& state) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) != nullptr) {
    const std::string_view target(real);
    if (target == state.root ||
        (target.starts_with(state.root) && target[state.root.size()] == '/') || state.root == "/") {
      return false;
    }
  }
  ReportError(state, kOutsideLinkText, path);
  return true;
}

// Walks one folder; false when the callback ended the walk. Only regular
// files are offered to the callback: pipes, devices and sockets are skipped.
bool WalkFolder(const std::string& folder, const Matcher& matches, const WalkCallback& callback,
                WalkState& state) {
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0 && !state.seen.insert({st.st_dev, st.st_ino}).second)
    return true;
  state.idle();
  if (access(folder.c_str(), R_OK | X_OK) != 0) {
    if (errno == EACCES) ReportUnreadable(state, folder);
    return true;
  }
  auto entries = platform::SearchFolder(folder, "*", platform::faAnyFile);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    if (e.attr & (platform::faDirectory | platform::faVolumeID | platform::faSysFile)) continue;
    if (!matches(e.name)) continue;
    if (access((folder + e.name).c_str(), R_OK) != 0) {
      ReportUnreadable(state, folder + e.name);
      continue;
    }
    if (!callback(folder, e)) return false;
  }
  for (const auto& e : entries) {
    if (!(e.attr & platform::faDirectory) ||
        (e.attr & (platform::faHidden | platform::faSysFile))) {
      continue;
    }
    if (e.name == "." || e.name == "..") continue;
    if (LinksOutside(folder + e.name, state)) continue;
    if (!WalkFolder(folder + e.name + "/", matches, callback, state)) return false;
  }
  return true;
}

// A walk starting at `folder` (ending with "/").
WalkState StartWalk(const std::string& folder) {
  WalkState state;
  char real[PATH_MAX];
  state.root = realpath(folder.c_str(), real) != nullptr ? real : folder;
  return state;
}

std::string WithSeparator(std::string folder) {
  if (folder.empty()) folder = "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void WalkFolders(const std::string& start, const std::string& mask, const WalkCallback& callback) {
  const std::string m = mask.empty() ? "*.*" : mask;
  WalkState state = StartWalk(WithSeparator(start));
  WalkFolder(
      WithSeparator(start), [&](const std::string& n) { return platform::MatchesMask(n, m); },
      callback, state);
}

bool LogFiles(const std::string& folder, const platform::FoundEntry& entry) {
  if (FileList->Pending() + 1000 > FileList->Capacity()) {
    FileList->SetCapacity(FileList->Capacity() + 10000);
  }
  FileList->Add(folder + entry.name);
  return true;
}

int ScanFolder(RunSettings& settings, RunReporter& reporter, const std::string& folder) {
  // One walk matching every ticked type gives the same list as one walk per type.
  const std::vector<std::string> masks = settings.PictureMasks();
  if (masks.empty()) return 0;
  ThrottledEvents idle(reporter);
  WalkState state = StartWalk(WithSeparator(folder));
  state.reporter = &reporter;
  state.idle = [&] { idle(); };
  WalkFolder(
      WithSeparator(folder),
      [&](const std::string& name) {
        return std::any_of(masks.begin(), masks.end(),
                           [&](const std::string& m) { return platform::MatchesMask(name, m); });
      },
      [&](const std::string& f, const platform::FoundEntry& e) {
        const bool more = LogFiles(f, e);
        idle();
        return more;
      },
      state);
  return state.unreadable;
}

int CollectPictures(RunSettings& settings, RunReporter& reporter, bool htmlRun) {
  reporter.SetBusy(true);
  FileList->Clear();
  int unreadable = 0;
  for (const std::string& folder : settings.PictureFolders()) {
    if (reporter.AbortRequested()) break;
    unreadable += ScanFolder(settings, reporter, folder);
  }
  if (htmlRun) {
    FileList->RemoveInFolderNamed(settings.ThumbnailFolder());
  } else {
    FileList->SetCapacity(static_cast<std::size_t>(FileList->Count()));
  }
  return unreadable;
}
