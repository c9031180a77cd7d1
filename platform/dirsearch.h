// The directory search: the entries of an open folder as its directory
// listing gives them, wildcard masks matched without regard to case, and
// the few questions asked of a path.
#pragma once

#include <string>
#include <vector>

#include "platform/folder.h"

namespace platform {

// A file found by a walk: its name, without folder.
struct FoundEntry {
  std::string name;
};

// An entry of a folder: its name and its kind as the listing gives it (a
// link is not followed).
struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
};

// The entries of `folder` but "." and "..", in the system's order. The kinds
// come from the listing itself; the system is asked about a name only where
// the listing does not say. False, with errno in `error`, when the folder
// cannot be read.
bool ListFolder(const Folder& folder, std::vector<FolderEntry>& entries, int* error = nullptr);

// True when `name` matches the wildcard mask without regard to case.
bool MatchesMask(const std::string& name, const std::string& mask);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates a folder with its missing parents; false when it cannot.
bool ForceDirectories(const std::string& path);

}  // namespace platform
