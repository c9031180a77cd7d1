// What the toolkit would otherwise do on its own behalf: look for a display
// (and abort the program when there is none) and keep its own settings file
// in the user's configuration folder.
#pragma once

#include <string>

namespace platform {

// True when the environment names a display the windows could use (or a
// platform of Qt's own, such as offscreen).
bool DisplayNamed();

// While one lives, a display that cannot be opened (a display named but not
// reachable) calls onMissing instead of aborting; onMissing must not return.
// The toolkit's platform warnings are held back meanwhile and given out when
// the display was found after all.
class MissingDisplayGuard {
 public:
  explicit MissingDisplayGuard(void (*onMissing)());
  ~MissingDisplayGuard();
  MissingDisplayGuard(const MissingDisplayGuard&) = delete;
  MissingDisplayGuard& operator=(const MissingDisplayGuard&) = delete;
};

// The toolkit keeps no settings file of its own (the folder chooser's last
// folder and history, the colour dialog's custom colours): nothing is written
// outside the program's own places. Affects the dialogs shown after it.
void KeepToolkitSettingsNowhere();

}  // namespace platform
