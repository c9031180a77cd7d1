// What the main window tells about runs: the folders the next run walks
// (asking for one when none is chosen, and before walking the home folder or
// the root), and one line that sums up the run that just ended.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "settings/Settings.h"

// The folders the next run walks: the folder list when several folders are
// on and the list holds some, otherwise the chosen folder when it exists.
std::vector<std::string> RunFolders(const Settings& settings);
// Makes sure the next run has a folder: opens the folder choice when none is
// chosen, and asks before walking the home folder or the root. False when
// the user cancelled: nothing may run.
bool ConfirmRunFolders();
// The text naming the folders of the next run, shown in the status and in
// the tool tips of the two commands.
std::string RunFolderText(const Settings& settings);
// Shows RunFolderText in the main window.
void ShowRunFolder();

// What one run did, read from the counters.
struct RunOutcome {
  bool pages = false;    // a page run (otherwise thumbnails)
  int written = 0;       // thumbnails or pages written
  int failed = 0;        // pictures that could not be read
  bool stopped = false;  // cancelled before every file was handled
  int located = 0;       // gallery pages: pictures whose metadata holds a position
  bool originalsLinked = false;
  int cutShort = 0;                    // thumbnails made of pictures read in part (not in `failed`)
  std::map<std::string, int> leftOut;  // files of picture types not ticked, by type
};
// The parts of the summary: "41 thumbnails made", "3 pictures could not be
// read – see the log", ..., in the language of the interface.
std::vector<std::string> RunSummaryParts(const RunOutcome& outcome);
// "41 thumbnails made, 3 pictures could not be read – see the log", in the
// language of the interface.
std::string RunSummaryText(const RunOutcome& outcome);
// "2 pictures are cut short: their thumbnails show only the part that could
// be read – see the log".
std::string CutShortText(int count);
// "3 PNG pictures left out: tick .png in Options", for the type ".png".
std::string LeftOutText(const std::string& type, int count);
// "3 pictures carry a location (GPS); their originals are linked from the
// pages", or the same saying they are not linked; empty when none does.
std::string LocationSummaryText(int located, bool originalsLinked);
// Shows the summary of the last run (none before the first) in the language
// of the interface.
void ShowRunSummary();
// Runs one of the two runs from the main window: checks the folders first,
// then shows the summary, and after a page run offers its first page.
void StartRun(bool pages);
