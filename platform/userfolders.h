// The user's own folders: home and Pictures. Tests point them at temporary
// folders with SetUserFolders, so no test walks the real home folder.
#pragma once

#include <string>

namespace platform {

// The home folder, without a trailing separator.
std::string HomeFolder();
// The user's Pictures folder when it exists, otherwise empty.
std::string PicturesFolder();
// Tests: home and Pictures as given (an empty Pictures means none); an
// empty home restores the desktop's own folders.
void SetUserFolders(const std::string& home, const std::string& pictures);

// True for the folders a run must not walk without asking: the home folder
// itself and the root of the file system.
bool IsWideFolder(const std::string& folder);

}  // namespace platform
