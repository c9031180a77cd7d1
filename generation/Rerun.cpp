/*
 * Removes what earlier runs made and no picture needs any more, and writes a file only when its
 * bytes change. A thumbnail is removed only when no entry of the picture folder still yields its
 * name and its JPEG comment parses as a record. A page is removed only when its name maps to an
 * index past the run's page count and its head shows the generator line. ClassicPageNaming gives
 * the two-way mapping between page index and file name that RemoveStalePages relies on. Every
 * removal goes through Remove, so a dry run only reports.
 */
#include "generation/Rerun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <span>

#include "generation/ThumbnailRecord.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "platform/dirsearch.h"
#include "platform/folder.h"

namespace {

// The first line of every classic page.
constexpr std::string_view kClassicFirstLine = "<!-- This page was created whith Galvora Version ";

// How much of a page is read to see its first line.
constexpr std::size_t kPageHead = 256;

// Removes `name` from `folder`, or says what would be removed.
void Remove(const platform::Folder& folder, const std::string& name, const std::string& path,
            RunReporter& reporter, RunDisplay& display, bool dryRun) {
  // A failed removal is shown as an error and the loop goes on: nothing is thrown.
  if (dryRun) {
    reporter.ActionLine(kWouldRemoveText, path);
  } else if (folder.RemoveFile(name)) {
    reporter.ActionLine(kRemovedText, path);
  } else {
    display.Error(kNotRemovedText, path);
  }
}

// A file whose head cannot be read, or that holds no parsable record comment, is never treated as
// ours and stays.
bool MadeByGalvora(const platform::Folder& folder, const std::string& name) {
  std::string head;
  std::string comment;
  return folder.ReadHead(name, formats::kCommentHead, head) &&
         formats::FindJpegComment(
             std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), comment) &&
         ParseRecordComment(comment).has_value();
}

// The names in `folder` of the entries of the kinds `kinds`, or of any kind.
std::vector<std::string> Names(const platform::Folder& folder,
                               std::initializer_list<platform::EntryKind> kinds = {}) {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(folder, entries);
  std::vector<std::string> names;
  for (platform::FolderEntry& e : entries) {
    // An empty `kinds` list admits every entry kind.
    if (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end()) {
      names.push_back(std::move(e.name));
    }
  }
  return names;
}

}  // namespace

void RemoveStaleThumbnails(const platform::Folder& pictures, const std::string& sub,
                           const std::set<std::string>& kept, const MadeNames& madeNames,
                           bool created, RunReporter& reporter, RunDisplay& display, bool dryRun) {
  const std::string& folder = pictures.Path();
  const platform::Folder thumbnails = pictures.OpenSubfolder(sub);
  if (!thumbnails.IsOpen()) return;
  // Only plain files are candidates: links and folders there are never removed. Sorting puts the
  // reported actions in name order.
  std::vector<std::string> files = Names(thumbnails, {platform::EntryKind::File});
  std::sort(files.begin(), files.end());
  // The made names of every entry of the picture folder, of any type: read
  // only when a file is not one of the run's own.
  std::optional<std::set<std::string>> stillMade;
  for (const std::string& name : files) {
    if (kept.contains(name)) continue;
    // The scan of the picture folder runs at most once per call, and only when some file is not in
    // `kept`.
    if (!stillMade) {
      stillMade.emplace();
      // A file made for any entry, even one this run did not collect, stays protected.
      for (const std::string& entry : Names(pictures)) {
        for (std::string& made : madeNames(entry)) stillMade->insert(std::move(made));
      }
    }
    if (stillMade->contains(name) || !MadeByGalvora(thumbnails, name)) continue;
    Remove(thumbnails, name, folder + sub + "/" + name, reporter, display, dryRun);
  }
  // An emptied subfolder is removed, but the removal is reported only when this run did not itself
  // create it.
  if (!dryRun && Names(thumbnails).empty() && pictures.RemoveEmptySubfolder(sub) && !created) {
    reporter.ActionLine(kRemovedText, folder + sub + "/");
  }
}

// Example: stem "page" and first number 1 give "page1.htm" for index 0, and `index` maps
// "page12.htm" back to 11.
PageNaming ClassicPageNaming(const std::string& stem, int firstNumber) {
  PageNaming naming;
  naming.name = [stem, firstNumber](int index) {
    return stem + std::to_string(firstNumber + index) + ".htm";
  };
  naming.index = [stem, firstNumber](std::string_view name) -> std::optional<int> {
    if (!name.starts_with(stem) || !name.ends_with(".htm")) return std::nullopt;
    name = name.substr(stem.size(), name.size() - stem.size() - 4);
    // Only the numbers the run writes: decimal, no sign, no leading zero.
    if (name.empty() || (name.size() > 1 && name[0] == '0') ||
        name.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    // Digits too long for long long make from_chars fail, giving no index.
    long long number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The upper bound keeps the index within int. A number below firstNumber gives a negative
    // index, which RemoveStalePages never removes.
    if (error != std::errc() || number - firstNumber > 1'000'000'000) return std::nullopt;
    return static_cast<int>(number - firstNumber);
  };
  return naming;
}

bool WrittenByGalvora(std::string_view head) {
  // The first line ends at the first CR or LF; a head with neither is taken whole.
  const std::string_view firstLine = head.substr(0, head.find_first_of("\r\n"));
  if (firstLine == "<!DOCTYPE html>") {
    // A gallery page: its generator line follows within the head.
    return head.find("<meta name=\"generator\" content=\"Galvora ") != std::string_view::npos;
  }
  return firstLine.starts_with(kClassicFirstLine) && firstLine.ends_with(" -->");
}

void RemoveStalePages(const platform::Folder& pages, const PageNaming& naming, int count,
                      RunReporter& reporter, RunDisplay& display, bool dryRun) {
  const std::string& folder = pages.Path();
  // Pairs sort by index, so page10 is handled after page9, not in string order.
  std::vector<std::pair<int, std::string>> stale;
  for (std::string& name : Names(pages, {platform::EntryKind::File})) {
    const std::optional<int> index = naming.index(name);
    if (index && *index >= count) stale.emplace_back(*index, std::move(name));
  }
  std::sort(stale.begin(), stale.end());
  for (const auto& [index, name] : stale) {
    std::string head;
    // Pages whose head cannot be read or lacks the generator line are left in place.
    if (!pages.ReadHead(name, kPageHead, head) || !WrittenByGalvora(head)) continue;
    Remove(pages, name, folder + name, reporter, display, dryRun);
  }
}

FileWrite WriteFileIfChanged(const platform::Folder& folder, const std::string& name,
                             const std::string& bytes, bool dryRun, int* error) {
  // Anything under the name, including a link or folder, counts as replaced, but only a plain file
  // is compared.
  FileWrite result = FileWrite::Created;
  const platform::EntryKind kind = platform::KindOf(folder, name);
  if (kind != platform::EntryKind::Missing) result = FileWrite::Replaced;
  std::string old;
  // One byte more than the new text: a longer file differs.
  if (kind == platform::EntryKind::File && folder.ReadHead(name, bytes.size() + 1, old) &&
      old == bytes) {
    result = FileWrite::Unchanged;
  }
  // A dry run reports what a write would do without touching the file.
  if (result == FileWrite::Unchanged || dryRun) return result;
  platform::NewFile file;
  // Create, full write and Publish run in order, and the first failure stops the chain.
  const bool written = file.Create(folder, name) &&
                       std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) == bytes.size() &&
                       file.Publish();
  if (written) return result;
  // EIO stands in when NewFile reports no error code of its own.
  if (error != nullptr) *error = file.Error() != 0 ? file.Error() : EIO;
  return FileWrite::Failed;
}
