#include "generation/Collection.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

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
  platform::SortUniqueLocale(items_);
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

void TFileList::RemoveContaining(const std::string& text) {
  if (text.empty()) return;
  Sort();
  std::erase_if(items_, [&](const std::string& s) { return s.find(text) != std::string::npos; });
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
using Idle = std::function<void()>;

// Walks one folder; false when the callback ended the walk. `seen` holds the
// folders entered, so a link back to a parent cannot walk for ever; `idle` is
// called on entering each folder.
bool WalkFolder(const std::string& folder, const Matcher& matches, const WalkCallback& callback,
                const Idle& idle, std::set<std::pair<dev_t, ino_t>>& seen) {
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0 && !seen.insert({st.st_dev, st.st_ino}).second) return true;
  idle();
  auto entries = platform::SearchFolder(folder, "*", platform::faAnyFile);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    if (e.attr & (platform::faDirectory | platform::faVolumeID)) continue;
    if (!matches(e.name)) continue;
    if (!callback(folder, e)) return false;
  }
  for (const auto& e : entries) {
    if (!(e.attr & platform::faDirectory) || (e.attr & (platform::faHidden | platform::faSysFile))) {
      continue;
    }
    if (e.name == "." || e.name == "..") continue;
    if (!WalkFolder(folder + e.name + "/", matches, callback, idle, seen)) return false;
  }
  return true;
}

std::string WithSeparator(std::string folder) {
  if (folder.empty()) folder = "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void WalkFolders(const std::string& start, const std::string& mask, const WalkCallback& callback) {
  const std::string m = mask.empty() ? "*.*" : mask;
  std::set<std::pair<dev_t, ino_t>> seen;
  WalkFolder(WithSeparator(start), [&](const std::string& n) { return platform::MatchesMask(n, m); },
             callback, [] {}, seen);
}

bool LogFiles(const std::string& folder, const platform::FoundEntry& entry) {
  if (FileList->Pending() + 1000 > FileList->Capacity()) {
    FileList->SetCapacity(FileList->Capacity() + 10000);
  }
  FileList->Add(folder + entry.name);
  return true;
}

void ScanFolder(RunSettings& settings, RunReporter& reporter, const std::string& folder) {
  // One walk matching every ticked type gives the same list as one walk per type.
  const std::vector<std::string> masks = settings.PictureMasks();
  if (masks.empty()) return;
  ThrottledEvents idle(reporter);
  std::set<std::pair<dev_t, ino_t>> seen;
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
      [&] { idle(); }, seen);
}

void CollectPictures(RunSettings& settings, RunReporter& reporter, bool htmlRun) {
  reporter.SetBusy(true);
  FileList->Clear();
  for (const std::string& folder : settings.PictureFolders()) {
    if (reporter.AbortRequested()) break;
    ScanFolder(settings, reporter, folder);
  }
  if (htmlRun) {
    FileList->RemoveContaining(settings.ThumbnailFolder());
  } else {
    FileList->SetCapacity(static_cast<std::size_t>(FileList->Count()));
  }
}
