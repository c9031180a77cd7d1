// The user's own folders: home and Pictures. Tests point them at temporary
// folders with SetUserFolders, so no test walks the real home folder.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The home folder, without a trailing separator: HOME when it names an
// existing folder, else the home the password database gives the user when
// that exists; empty when there is none (never the root of the file system).
std::string HomeFolder();
// The user's Pictures folder when it exists, otherwise empty.
std::string PicturesFolder();
// Tests: home and Pictures as given (an empty Pictures means none); an
// empty home restores the desktop's own folders.
void SetUserFolders(const std::string& home, const std::string& pictures);
// Tests: replaces the password database's answer for the user's home (an
// empty function restores it). Used only when no folders were set.
void SetAccountHomeLookup(std::function<std::string()> lookup);

// True for the folders a run must not walk without asking: the home folder
// itself and the root of the file system.
bool IsWideFolder(const std::string& folder);

}  // namespace platform
