// Collecting the picture files of a run: the folder walker and FileList.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "generation/Engine.h"
#include "platform/dirsearch.h"

// The full paths of the pictures of the current run, sorted by folder, then
// by name, each by the locale's comparison that ignores case (so each folder's
// pictures are together; texts equal under it are kept in byte order,
// identical paths once). Additions are gathered and sorted once, when the list
// is next read, so a large collection costs one sort.
class TFileList {
 public:
  void Add(std::string path);
  void Clear();
  int Count();
  const std::string& operator[](int i);
  // Removes every entry whose own folder is named exactly `name`
  // (case-sensitive); nothing for an empty name.
  void RemoveInFolderNamed(const std::string& name);
  std::size_t Capacity() const { return capacity_; }
  void SetCapacity(std::size_t capacity);
  // Entries added since the last sort included.
  std::size_t Pending() const { return items_.size(); }

 private:
  void Sort();
  std::vector<std::string> items_;
  std::size_t capacity_ = 0;
  bool sorted_ = true;
};

// The list the runs fill and work through; whoever drives the runs (the
// program at start-up, a test, the bench) creates it first.
extern TFileList* FileList;

// Called for each file found: the folder (ending with "/") and the entry;
// false ends the whole walk.
using WalkCallback = std::function<bool(const std::string& folder, const platform::FoundEntry&)>;

// Walks the folder tree below `start`, files of a folder before its
// subfolders; hidden and system folders are not entered, nor linked folders
// whose real path lies outside `start`. Only regular files are found.
void WalkFolders(const std::string& start, const std::string& mask, const WalkCallback& callback);
// Adds the file to FileList (the collection never ends a walk early).
bool LogFiles(const std::string& folder, const platform::FoundEntry& entry);
// Collects the files of one folder tree for every ticked picture type.
// Linked folders left out and files and folders that cannot be read are
// logged; returns how many could not be read (errors of the run).
int ScanFolder(RunSettings& settings, RunReporter& reporter, const std::string& folder);
// The collection step at the start of a run: enters the busy state and fills
// FileList; returns the errors counted, as ScanFolder.
int CollectPictures(RunSettings& settings, RunReporter& reporter, bool htmlRun);
