// Locale-aware comparison of texts that ignores case, as the user's locale orders them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// <0, 0 or >0 as a sorts before, with or after b, ignoring case.
int CompareTextLocale(const std::string& a, const std::string& b);

// Sorts paths by folder, then by file name within a folder, each by
// CompareTextLocale (fast for long lists: sort keys made once), so the files
// of one folder stay together. Folders or names equal under it are ordered by
// their bytes and kept; identical paths are kept once.
void SortUniquePaths(std::vector<std::string>& paths);

}  // namespace platform
