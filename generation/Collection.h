// Collecting the picture files of a run: the folder walker and FileList.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "generation/Engine.h"
#include "platform/dirsearch.h"
#include "platform/folder.h"

// What the walk learnt of a folder of the list: the folder it entered and
// the tree (the chosen folder) it entered it from. The runs work in a folder
// only while it is still that one.
struct ListedFolder {
  platform::FileId id;
  platform::FileId tree;
};

// The full paths of the pictures of the current run, sorted by folder, then
// by name, each by the locale's comparison that ignores case (so each folder's
// pictures are together; texts equal under it are kept in byte order,
// identical paths once). Additions are gathered and sorted once, when the list
// is next read, so a large collection costs one sort.
class TFileList {
 public:
  void Add(std::string path);
  // Records a folder (ending with "/") as the walk entered it: every folder
  // a collection entered is recorded, with pictures or not.
  void AddFolder(const std::string& folder, const ListedFolder& listed);
  // What was recorded of `folder`; null when nothing was.
  const ListedFolder* FindFolder(const std::string& folder) const;
  // Every folder recorded, by path.
  const std::unordered_map<std::string, ListedFolder>& Folders() const { return folders_; }
  void Clear();
  int Count();
  const std::string& operator[](int i);
  // Removes every entry whose own folder is named exactly `name`
  // (case-sensitive); nothing for an empty name.
  void RemoveInFolderNamed(const std::string& name);
  // How many entries RemoveInFolderNamed(name) would remove.
  int CountInFolderNamed(const std::string& name);
  std::size_t Capacity() const { return capacity_; }
  void SetCapacity(std::size_t capacity);
  // Entries added since the last sort included.
  std::size_t Pending() const { return items_.size(); }

 private:
  void Sort();
  std::vector<std::string> items_;
  std::unordered_map<std::string, ListedFolder> folders_;
  std::size_t capacity_ = 0;
  bool sorted_ = true;
};

// The list the runs fill and work through; whoever drives the runs (the
// program at start-up, a test, the bench) creates it first.
extern TFileList* FileList;

// Called for each file found: the folder (ending with "/") and the entry;
// false ends the whole walk.
using WalkCallback = std::function<bool(const std::string& folder, const platform::FoundEntry&)>;

// Walks the folder tree below `start` by descriptor, at any depth up to
// paths of kMaxWalkPath bytes: files of a folder before its subfolders, each
// in the order of their bytes. Hidden folders are not entered, nor linked
// folders that lie outside `start`; only regular files are found, and links
// to files only when the file lies inside `start`.
void WalkFolders(const std::string& start, const std::string& mask, const WalkCallback& callback);
// Folders whose path would be longer are not entered (a run says so).
inline constexpr std::size_t kMaxWalkPath = 32768;
// Adds the file to FileList (the collection never ends a walk early).
bool LogFiles(const std::string& folder, const platform::FoundEntry& entry);
// Collects the files of one folder tree for every ticked picture type.
// Links left out and files and folders that cannot be read are logged;
// returns how many could not be read (errors of the run). Given `leftOut`,
// counts there, by type (".png"), the files of the picture types that are
// not ticked, outside thumbnail folders: the walk sees their names anyway.
int ScanFolder(RunSettings& settings, RunReporter& reporter, const std::string& folder,
               std::map<std::string, int>* leftOut = nullptr);
// The collection step at the start of a run: enters the busy state and fills
// FileList; returns the errors counted, as ScanFolder.
int CollectPictures(RunSettings& settings, RunReporter& reporter, bool htmlRun,
                    std::map<std::string, int>* leftOut = nullptr);

// Opens a folder of FileList by descriptor, as the runs work in it: the one
// the walk entered, however its path has been renamed or linked since. A
// folder gone is not opened (error: errno), nor one found in its place
// (error: platform::NewFile::kReplaced). A folder the walk did not record
// is opened by its path.
platform::Folder OpenListedFolder(const std::string& folder, int* error = nullptr);
// The picture `name` of the open folder `folder` of the tree `tree`, for
// the readers: a path through the folder's descriptor, or through the folder
// its link leads to (held open in `target`) when it is a link to a file
// inside the tree. Empty when it is a link that leads anywhere else.
std::string PicturePath(const platform::Folder& folder, const std::string& name,
                        platform::FileId tree, platform::Folder& target);
