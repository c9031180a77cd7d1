// Desktop services: opening a mail or web link, the screen size and the
// operating system's name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Hands the whole text to the desktop's "open" operation; the result is ignored.
void ShellOpen(const std::string& text);
void SetShellOpenHandler(std::function<void(const std::string&)> handler);

struct ScreenSize {
  int width = 0;
  int height = 0;
};
ScreenSize GetScreenSize();
void SetScreenSize(ScreenSize size);  // tests; {0, 0} restores the real screen

// The running system's name as people know it ("Debian GNU/Linux 12
// (bookworm)"): PRETTY_NAME of the first os-release file that names it, else
// its NAME and VERSION, else the kernel's name and release. One line of at
// most 100 bytes.
std::string SystemName(const std::vector<std::string>& osReleaseFiles = {"/etc/os-release",
                                                                         "/usr/lib/os-release"});

}  // namespace platform
