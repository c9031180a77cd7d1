#include "generation/Collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "generation/RunDisplay.h"
#include "generation/formats/formats.h"
#include "platform/collate.h"
#include "platform/ticks.h"

TFileList* FileList = nullptr;

void TFileList::Add(std::string path) {
  items_.push_back(std::move(path));
  sorted_ = false;
}

void TFileList::Clear() {
  items_.clear();
  folders_.clear();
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

namespace {

// True when the entry's own folder is named exactly `name`.
bool InFolderNamed(std::string_view entry, const std::string& name) {
  const std::size_t slash = entry.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string_view folder = entry.substr(0, slash);
  return folder == name ||
         (folder.ends_with(name) && folder[folder.size() - name.size() - 1] == '/');
}

}  // namespace

void TFileList::RemoveInFolderNamed(const std::string& name) {
  if (name.empty()) return;
  Sort();
  std::erase_if(items_, [&](const std::string& s) { return InFolderNamed(s, name); });
}

int TFileList::CountInFolderNamed(const std::string& name) {
  if (name.empty()) return 0;
  Sort();
  return static_cast<int>(std::count_if(
      items_.begin(), items_.end(), [&](const std::string& s) { return InFolderNamed(s, name); }));
}

void TFileList::SetCapacity(std::size_t capacity) {
  capacity_ = std::max(capacity, items_.size());
  if (capacity_ > items_.capacity()) {
    items_.reserve(capacity_);
  } else {
    items_.shrink_to_fit();
  }
}

void TFileList::AddFolder(const std::string& folder, const ListedFolder& listed) {
  folders_.insert_or_assign(folder, listed);
}

const ListedFolder* TFileList::FindFolder(const std::string& folder) const {
  const auto it = folders_.find(folder);
  return it == folders_.end() ? nullptr : &it->second;
}

namespace {

// The driver handles its pending events at most this often during a collection.
constexpr std::uint32_t kEventInterval = 15;

// Folders of the walk held open at once; above this, the shallower ones are
// closed and opened again through ".." on the way back up.
constexpr std::size_t kOpenLevels = 64;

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

struct FileIdHash {
  std::size_t operator()(const platform::FileId& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 31u + id.device);
  }
};

// What one walk carries down the tree.
struct WalkState {
  platform::FileId tree;  // the start folder
  // Folders entered, so a link back to one cannot loop.
  std::unordered_set<platform::FileId, FileIdHash> seen;
  // Receives the log lines and events of a run's collection; none for other walks.
  RunReporter* reporter = nullptr;
  std::function<void()> idle = [] {};  // called on entering each folder
  // Called with each folder entered, the start folder first.
  std::function<void(const std::string& path, platform::FileId id)> entered = [](auto&, auto) {};
  // The runs' thumbnail folder name: the runs say themselves when one is a link.
  std::string thumbnailFolder;
  // Whether files must be checked for reading: root reads them all.
  bool checkReading = geteuid() != 0;
  int unreadable = 0;  // files and folders that could not be read
  // When given: the files not collected whose type is a picture type, by
  // type, outside thumbnail folders.
  std::map<std::string, int>* leftOut = nullptr;
};

// Counts a file the walk does not collect when its extension is one of the
// picture types.
void CountLeftOut(WalkState& state, const std::string& name) {
  const formats::PictureType* type = formats::FindPictureType(formats::LowerExtension(name));
  if (type != nullptr) ++(*state.leftOut)[type->Extension];
}

void ReportError(WalkState& state, int key, const std::string& path) {
  if (state.reporter != nullptr) state.reporter->ErrorLine(key, path);
}

// Reports a file or folder the walk cannot read: logged, and counted with
// the errors; `why` when the path alone does not say it.
void ReportUnreadable(WalkState& state, const std::string& path, const std::string& why = "") {
  ++state.unreadable;
  ReportError(state, kUnreadableText, why.empty() ? path : path + " (" + why + ")");
}

// One folder on the walk's way down: its subfolders still to walk, each
// with whether a link leads to it.
struct Level {
  platform::Folder folder;  // closed while set aside
  platform::FileId id;
  std::size_t pathLength = 0;  // of the walk's path, up to this folder's "/"
  std::vector<std::pair<std::string, bool>> subfolders;
  std::size_t next = 0;
  bool linked = false;  // reached through a link: ".." of it is elsewhere
};

// Reads the folder on top of `levels`, whose path is `path`: offers its
// matching files to the callback (false when it ended the walk) and notes
// its subfolders.
bool ReadLevel(Level& level, const std::string& path, const Matcher& matches,
               const WalkCallback& callback, WalkState& state) {
  std::vector<platform::FolderEntry> entries;
  int error = 0;
  if (!platform::ListFolder(level.folder, entries, &error)) {
    if (error != ENOENT) ReportUnreadable(state, path, platform::WriteErrorText(error));
    return true;
  }
  // In the order of their bytes: what a run shows and logs is the same
  // whatever order the system lists them in.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::vector<std::string> files;
  const std::string& sub = state.thumbnailFolder;
  const bool countLeftOut =
      state.leftOut != nullptr &&
      !(!sub.empty() && path.size() > sub.size() + 1 && path.ends_with(sub + "/") &&
        path[path.size() - sub.size() - 2] == '/');
  for (platform::FolderEntry& e : entries) {
    platform::EntryKind kind = e.kind;
    bool linked = false;
    if (kind == platform::EntryKind::Link) {
      // A link counts as what it leads to; a broken one as nothing.
      struct stat st {};
      if (fstatat(level.folder.Descriptor(), e.name.c_str(), &st, 0) != 0) continue;
      kind = S_ISDIR(st.st_mode)   ? platform::EntryKind::Folder
             : S_ISREG(st.st_mode) ? platform::EntryKind::File
                                   : platform::EntryKind::Other;
      linked = true;
    }
    if (kind == platform::EntryKind::Folder) {
      if (e.name[0] != '.') level.subfolders.emplace_back(std::move(e.name), linked);
    } else if (kind == platform::EntryKind::File && matches(e.name)) {
      if (linked) {
        std::string target;
        const platform::Folder where = level.folder.FollowFileLink(e.name, target);
        if (!where.IsOpen() || !where.LiesInside(state.tree)) {
          ReportError(state, kOutsideFileLinkText, path + e.name);
          continue;
        }
      }
      files.push_back(std::move(e.name));
    } else if (kind == platform::EntryKind::File && countLeftOut) {
      CountLeftOut(state, e.name);
    }
  }
  for (const std::string& name : files) {
    if (state.checkReading &&
        faccessat(level.folder.Descriptor(), name.c_str(), R_OK, AT_EACCESS) != 0) {
      ReportUnreadable(state, path + name);
      continue;
    }
    if (!callback(path, platform::FoundEntry{name})) return false;
  }
  return true;
}

// Opens the subfolder `name` of `parent` (whose path is `path`) for the walk:
// through a link only when the folder it leads to lies inside the tree.
platform::Folder EnterSubfolder(const platform::Folder& parent, const std::string& path,
                                const std::string& name, bool linked, WalkState& state) {
  int error = 0;
  platform::Folder folder;
  if (!linked) {
    folder = parent.OpenSubfolder(name, &error);
  } else {
    const int fd = openat(parent.Descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = errno;
    folder = platform::Folder::Adopt(fd, path + name);
    if (folder.IsOpen() && !folder.LiesInside(state.tree)) {
      if (name != state.thumbnailFolder) ReportError(state, kOutsideLinkText, path + name);
      return platform::Folder();
    }
  }
  // A folder removed or swapped since it was listed is passed over.
  if (!folder.IsOpen() && error != ENOENT && error != ELOOP && error != ENOTDIR) {
    ReportUnreadable(state, path + name + "/", platform::WriteErrorText(error));
  }
  return folder;
}

// Walks the tree below `start` (ending with "/"); false when the callback
// ended the walk. Only regular files are offered to the callback: pipes,
// devices and sockets are skipped.
bool WalkTree(const std::string& start, const Matcher& matches, const WalkCallback& callback,
              WalkState& state) {
  int error = 0;
  platform::Folder root = platform::Folder::Open(start, &error);
  if (!root.IsOpen()) {
    if (error == EACCES) ReportUnreadable(state, start);
    return true;
  }
  state.tree = root.Id();
  state.seen.insert(state.tree);
  std::string path = start;
  std::vector<Level> levels;
  levels.push_back({std::move(root), state.tree, path.size()});
  state.entered(path, state.tree);
  state.idle();
  if (!ReadLevel(levels.back(), path, matches, callback, state)) return false;
  while (!levels.empty()) {
    Level& top = levels.back();
    if (top.next == top.subfolders.size()) {
      // Back up: the parent again, when it was set aside.
      platform::Folder from = std::move(top.folder);
      levels.pop_back();
      if (levels.empty()) break;
      Level& up = levels.back();
      path.resize(up.pathLength);
      if (!up.folder.IsOpen()) {
        up.folder = from.Parent();
        if (up.folder.Id() != up.id) {
          ReportUnreadable(state, path, "moved while it was searched");
          up.next = up.subfolders.size();
        }
      }
      continue;
    }
    // Copies: `top` moves when a level is added.
    const std::string name = top.subfolders[top.next].first;
    const bool linked = top.subfolders[top.next++].second;
    if (top.pathLength + name.size() + 1 > kMaxWalkPath) {
      ReportUnreadable(state, path + name + "/",
                       "path longer than " + std::to_string(kMaxWalkPath) + " bytes");
      continue;
    }
    platform::Folder folder = EnterSubfolder(top.folder, path, name, linked, state);
    if (!folder.IsOpen()) continue;
    const platform::FileId id = folder.Id();
    if (!state.seen.insert(id).second) continue;
    path += name;
    path += '/';
    state.entered(path, id);
    state.idle();
    levels.push_back({std::move(folder), id, path.size(), {}, 0, linked});
    // Keep a bounded number of folders open: the one kOpenLevels above is
    // found again through ".." of its child, unless a link led there.
    if (levels.size() > kOpenLevels + 1) {
      const std::size_t aside = levels.size() - kOpenLevels - 1;
      if (aside > 0 && !levels[aside + 1].linked) levels[aside].folder = platform::Folder();
    }
    if (!ReadLevel(levels.back(), path, matches, callback, state)) return false;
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
  WalkState state;
  WalkTree(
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

int ScanFolder(RunSettings& settings, RunReporter& reporter, const std::string& folder,
               std::map<std::string, int>* leftOut) {
  // One walk matching every ticked type gives the same list as one walk per type.
  const std::vector<std::string> masks = settings.PictureMasks();
  if (masks.empty()) return 0;
  ThrottledEvents idle(reporter);
  WalkState state;
  state.reporter = &reporter;
  state.idle = [&] { idle(); };
  state.thumbnailFolder = settings.ThumbnailFolder();
  state.leftOut = leftOut;
  state.entered = [&](const std::string& path, platform::FileId id) {
    FileList->AddFolder(path, {id, state.tree});
  };
  WalkTree(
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

int CollectPictures(RunSettings& settings, RunReporter& reporter, bool htmlRun,
                    std::map<std::string, int>* leftOut) {
  reporter.SetBusy(true);
  FileList->Clear();
  int unreadable = 0;
  for (const std::string& folder : settings.PictureFolders()) {
    if (reporter.AbortRequested()) break;
    unreadable += ScanFolder(settings, reporter, folder, leftOut);
  }
  if (htmlRun) {
    FileList->RemoveInFolderNamed(settings.ThumbnailFolder());
  } else {
    FileList->SetCapacity(static_cast<std::size_t>(FileList->Count()));
  }
  return unreadable;
}

platform::Folder OpenListedFolder(const std::string& folder, int* error) {
  platform::Folder open = platform::Folder::Open(folder, error);
  const ListedFolder* listed = FileList->FindFolder(folder);
  if (open.IsOpen() && listed != nullptr && open.Id() != listed->id) {
    if (error != nullptr) *error = platform::NewFile::kReplaced;
    return platform::Folder();
  }
  return open;
}

std::string PicturePath(const platform::Folder& folder, const std::string& name,
                        platform::FileId tree, platform::Folder& target) {
  if (platform::KindOf(folder, name) != platform::EntryKind::Link) return folder.PathOf(name);
  std::string file;
  target = folder.FollowFileLink(name, file);
  if (!target.IsOpen() || !target.LiesInside(tree)) return "";
  return target.PathOf(file);
}
