#include "generation/Rerun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <span>

#include "generation/ThumbnailRecord.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "platform/folderfiles.h"

namespace {

// The first line of every classic page.
constexpr std::string_view kClassicFirstLine = "<!-- This page was created whith Galvora Version ";

// How much of a page is read to see its first line.
constexpr std::size_t kPageHead = 256;

// Removes `name` from `folder`, or says what would be removed.
void Remove(const platform::FolderHandle& folder, const std::string& name, const std::string& path,
            RunReporter& reporter, RunDisplay& display, bool dryRun) {
  if (dryRun) {
    reporter.ActionLine(kWouldRemoveText, path);
  } else if (folder.RemoveFile(name)) {
    reporter.ActionLine(kRemovedText, path);
  } else {
    display.Error(kNotRemovedText, path);
  }
}

bool MadeByGalvora(const platform::FolderHandle& folder, const std::string& name) {
  std::string head;
  std::string comment;
  return folder.ReadHead(name, formats::kCommentHead, head) &&
         formats::FindJpegComment(
             std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), comment) &&
         ParseRecordComment(comment).has_value();
}

}  // namespace

void RemoveStaleThumbnails(const std::string& folder, const std::string& sub,
                           const std::set<std::string>& kept, const MadeNames& madeNames,
                           bool created, RunReporter& reporter, RunDisplay& display, bool dryRun) {
  const platform::FolderHandle pictures(folder);
  const platform::FolderHandle thumbnails(pictures, sub);
  if (!thumbnails.IsOpen()) return;
  std::vector<std::string> files = thumbnails.RegularFiles();
  std::sort(files.begin(), files.end());
  // The made names of every entry of the picture folder, of any type: read
  // only when a file is not one of the run's own.
  std::optional<std::set<std::string>> stillMade;
  for (const std::string& name : files) {
    if (kept.contains(name)) continue;
    if (!stillMade) {
      stillMade.emplace();
      for (const std::string& entry : pictures.Names()) {
        for (std::string& made : madeNames(entry)) stillMade->insert(std::move(made));
      }
    }
    if (stillMade->contains(name) || !MadeByGalvora(thumbnails, name)) continue;
    Remove(thumbnails, name, folder + sub + "/" + name, reporter, display, dryRun);
  }
  if (!dryRun && thumbnails.Names().empty() && pictures.RemoveEmptyFolder(sub) && !created) {
    reporter.ActionLine(kRemovedText, folder + sub + "/");
  }
}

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
    long long number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || number - firstNumber > 1'000'000'000) return std::nullopt;
    return static_cast<int>(number - firstNumber);
  };
  return naming;
}

bool WrittenByGalvora(std::string_view head) {
  const std::string_view firstLine = head.substr(0, head.find_first_of("\r\n"));
  if (firstLine == "<!DOCTYPE html>") {
    // A gallery page: its generator line follows within the head.
    return head.find("<meta name=\"generator\" content=\"Galvora ") != std::string_view::npos;
  }
  return firstLine.starts_with(kClassicFirstLine) && firstLine.ends_with(" -->");
}

void RemoveStalePages(const std::string& folder, const PageNaming& naming, int count,
                      RunReporter& reporter, RunDisplay& display, bool dryRun) {
  const platform::FolderHandle pages(folder);
  std::vector<std::pair<int, std::string>> stale;
  for (std::string& name : pages.RegularFiles()) {
    const std::optional<int> index = naming.index(name);
    if (index && *index >= count) stale.emplace_back(*index, std::move(name));
  }
  std::sort(stale.begin(), stale.end());
  for (const auto& [index, name] : stale) {
    std::string head;
    if (!pages.ReadHead(name, kPageHead, head) || !WrittenByGalvora(head)) continue;
    Remove(pages, name, folder + name, reporter, display, dryRun);
  }
}

FileWrite WriteFileIfChanged(const std::string& path, const std::string& bytes, bool dryRun) {
  FileWrite result = FileWrite::Created;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    result = FileWrite::Replaced;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) == bytes.size()) {
      std::string old(bytes.size() + 1, '\0');
      std::size_t got = 0;
      ssize_t n = 0;
      while (got < old.size() && (n = read(fd, old.data() + got, old.size() - got)) > 0) {
        got += static_cast<std::size_t>(n);
      }
      if (n >= 0 && got == bytes.size() && old.compare(0, got, bytes) == 0) {
        result = FileWrite::Unchanged;
      }
    }
    close(fd);
  }
  if (result == FileWrite::Unchanged || dryRun) return result;
  std::string temp;
  std::FILE* f = formats::CreateFileBeside(path, temp);
  if (f == nullptr) return FileWrite::Failed;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(temp.c_str());
    return FileWrite::Failed;
  }
  return formats::PublishFile(temp, path) ? result : FileWrite::Failed;
}
