// What a run leaves behind when it is run again: files Galvora made that no
// picture needs any more are removed (only those that show Galvora made them:
// a thumbnail's record, a page's first line), and a page is written only when
// its bytes change, so an unchanged one keeps its time.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "generation/Engine.h"
#include "generation/RunDisplay.h"
#include "platform/folder.h"

// Action-log texts: a file removed, and what a dry run would do.
inline constexpr int kRemovedText = 11080;
inline constexpr int kWouldMakeText = 11081;
inline constexpr int kWouldRemakeText = 11082;
inline constexpr int kWouldRemoveText = 11083;
// Error-log text: a stale file that could not be removed.
inline constexpr int kNotRemovedText = 11084;

// A dry run: the runs list what they would make, make again and remove, and
// write nothing. The thumbnail run notes the thumbnails it would make, so that
// a page run of the same dry run counts them as there and lists the pages
// that would show them.
struct DryRun {
  std::set<std::string> thumbnailsToMake;  // full paths
};

// Every name a picture's made files may have in the thumbnail folder, whatever
// the page style (its thumbnail, its preview ...).
using MadeNames = std::function<std::vector<std::string>(const std::string& pictureName)>;

// Cleans the thumbnail folder `sub` of the open picture folder `pictures`
// after a run over its pictures. A file there is removed when
// Galvora made it (its record says so), it is not in `kept` (the names of the
// run's pictures' files) and no entry of `folder` has it among its made names:
// its picture is gone. Anything else is left alone. Then the thumbnail folder
// is removed if it is left empty. Each removal is an action line (in a dry
// run: what would be removed), but that of a folder the run made itself
// (`created`) and left empty; a removal that fails is an error.
void RemoveStaleThumbnails(const platform::Folder& pictures, const std::string& sub,
                           const std::set<std::string>& kept, const MadeNames& madeNames,
                           bool created, RunReporter& reporter, RunDisplay& display, bool dryRun);

// How a page style names the pages of one folder: the file name of its page
// `index` (from 0), and which page a file name is, if it is one.
struct PageNaming {
  std::function<std::string(int index)> name;
  std::function<std::optional<int>(std::string_view fileName)> index;
};
// The classic pages: `stem`, the number (from `firstNumber`, in decimal
// without leading zeros), ".htm".
PageNaming ClassicPageNaming(const std::string& stem, int firstNumber);

// True when `head`, the first bytes of a page, shows Galvora wrote it: a
// classic page's first line, or a gallery page's doctype and generator line.
bool WrittenByGalvora(std::string_view head);

// Removes the pages of `naming` in the open folder `pages` from index `count` on, when their
// first line shows Galvora wrote them; pages below `count` and files of any
// other name are left alone. Action and error lines as above.
void RemoveStalePages(const platform::Folder& pages, const PageNaming& naming, int count,
                      RunReporter& reporter, RunDisplay& display, bool dryRun);

// What writing a page did.
enum class FileWrite { Unchanged, Created, Replaced, Failed };
// Writes `bytes` as the file `name` of the open folder `folder` unless it
// holds exactly these bytes already. The file is written beside its place
// and renamed in (platform::NewFile), so a failure leaves the old file whole;
// `error` then says why (platform::NewFile::Error). In a dry run nothing is
// written: Created and Replaced then say what would be done.
FileWrite WriteFileIfChanged(const platform::Folder& folder, const std::string& name,
                             const std::string& bytes, bool dryRun, int* error = nullptr);
