#include <algorithm>
#include <string>
#include <vector>

#include "generation/ClassicPage.h"
#include "generation/Collection.h"
#include "generation/Generation.h"
#include "generation/RunDisplay.h"
#include "generation/formats/jpeg.h"
#include "platform/folder.h"

namespace {

std::string& FirstPage() {
  static std::string path;
  return path;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

}  // namespace

const std::string& FirstPageOfLastRun() { return FirstPage(); }

namespace {

// Log texts: the pages of a folder cannot be written; a thumbnail folder
// that is a link is not read through; one page cannot be written.
constexpr int kCannotWriteText = 11044;
constexpr int kLinkedThumbnailFolderText = 11045;
constexpr int kCannotWriteFileText = 11048;

// The folder a folder run's pages are written in and its thumbnail folder,
// both held open; a failure to write its pages is said once.
struct PageFolder {
  platform::Folder pages;
  int openError = 0;  // why `pages` could not be opened
  platform::Folder thumbnails;
  bool failureShown = false;
};

PageFolder OpenPageFolder(RunSettings& settings, RunDisplay& display, const std::string& path) {
  PageFolder f;
  f.pages = OpenListedFolder(path, &f.openError);
  const std::string sub = settings.ThumbnailFolder();
  f.thumbnails = f.pages.OpenSubfolder(sub);
  if (!f.thumbnails.IsOpen() && platform::KindOf(f.pages, sub) == platform::EntryKind::Link) {
    display.Error(kLinkedThumbnailFolderText, path + sub);
  }
  return f;
}

// Closes the page and counts it as written, or as an error when it failed.
void FinishPage(PageFile& page, PageFolder& folder, RunDisplay& display) {
  if (ClosePage(page)) {
    if (FirstPage().empty()) FirstPage() = page.path;
    ++display.counters.written;
  } else if (!folder.pages.IsOpen() || platform::IsFolderWriteError(page.writeError)) {
    if (folder.failureShown) return;
    folder.failureShown = true;
    const int error = folder.pages.IsOpen() ? page.writeError : folder.openError;
    display.Error(kCannotWriteText,
                  FolderName(folder.pages.Path()) + ": " + platform::WriteErrorText(error));
  } else {
    display.Error(kCannotWriteFileText,
                  page.path + ": " + platform::WriteErrorText(page.writeError));
  }
}

// The thumbnail of one list entry as the page run finds it.
struct ThumbnailSize {
  bool exists = false;
  bool readable = false;  // its JPEG header could be read
  int width = 0, height = 0;
};

// A folder run of the page run, worked out before its first page is written
// (the navigation line and the charset need it): each entry's thumbnail, read
// once, and the picture names on each page, split as the run breaks its pages.
struct FolderPlan {
  std::vector<ThumbnailSize> thumbnails;  // from the run's first entry on
  std::vector<std::vector<std::string>> pages;
};

FolderPlan PlanFolderPages(RunSettings& settings, const platform::Folder& thumbnails, int pos) {
  const int perPage = settings.PicturesPerPage();
  const int maxWidth = settings.MaxThumbnailWidth();
  const std::string folder = FolderOf((*FileList)[pos]);
  FolderPlan plan;
  plan.pages.emplace_back();
  for (; pos < FileList->Count() && FolderOf((*FileList)[pos]) == folder; ++pos) {
    const std::string name = NameOf((*FileList)[pos]);
    const std::string thumbnail = ThumbnailName(settings.ThumbnailPrefix(), name);
    ThumbnailSize& t = plan.thumbnails.emplace_back();
    const platform::EntryKind kind = thumbnails.IsOpen() ? platform::KindOf(thumbnails, thumbnail)
                                                         : platform::EntryKind::Missing;
    // A link there is no thumbnail of ours: it is said, not followed.
    t.exists = kind == platform::EntryKind::File || kind == platform::EntryKind::Link;
    t.readable = t.exists && formats::ReadJpegSize(thumbnails.PathOf(thumbnail), t.width, t.height);
    if (!t.readable || t.width > maxWidth) continue;
    plan.pages.back().push_back(name);
    if (perPage > 0 && static_cast<int>(plan.pages.back().size()) >= perPage)
      plan.pages.emplace_back();
  }
  return plan;
}

// Whether the page's texts hold anything beyond ASCII.
bool PageNeedsUtf8(const PageFile& page, const std::vector<std::string>& names) {
  RunSettings& o = *page.settings;
  std::vector<std::string> texts = names;
  texts.push_back(o.PageTitle());
  for (const std::string& meta : o.MetaContents()) texts.push_back(meta);
  for (const std::string& line : o.HeaderLines()) texts.push_back(line);
  for (const std::string& line : o.FooterLines()) texts.push_back(line);
  if (page.run.size() > 1) {
    for (int key : {11060, 11061, 11062}) texts.push_back(o.LanguageText(key));
  }
  return !std::all_of(texts.begin(), texts.end(), IsAscii);
}

void OpenPage(PageFile& page, RunSettings& settings, RunReporter& reporter,
              const PageFolder& folder, int& number,
              const std::vector<std::vector<std::string>>& plan, std::size_t index) {
  page = PageFile{};
  page.settings = &settings;
  if (folder.pages.IsOpen()) page.folder = &folder.pages;
  const std::string stem = settings.PageName();
  page.path = folder.pages.Path() + stem + std::to_string(number) + ".htm";
  if (plan.size() > 1 && index < plan.size()) {
    const int first = number - static_cast<int>(index);
    for (std::size_t i = 0; i < plan.size(); ++i) {
      page.run.push_back(stem + std::to_string(first + static_cast<int>(i)) + ".htm");
    }
    page.index = index;
  }
  page.utf8 = PageNeedsUtf8(page, index < plan.size() ? plan[index] : std::vector<std::string>());
  reporter.ActionLine(11014, page.path);
  ++number;
  WritePageHeader(page);
}

}  // namespace

void GenerateHtmlPages(RunSettings& settings, RunReporter& reporter) {
  const int unreadable = CollectPictures(settings, reporter, true);
  FirstPage().clear();
  const int count = FileList->Count();
  RunDisplay display(reporter, count, unreadable);
  RunSettings& o = settings;
  int pos = 0;
  std::string pageFolder = count > 0 ? FolderOf((*FileList)[0]) : std::string();
  while (pos < count) {
    const std::string folder = FolderOf((*FileList)[pos]);
    int number = o.FirstPageNumber();
    int cells = 0;
    int column = 1;
    if (reporter.AbortRequested()) break;
    const int folderStart = pos;
    PageFolder where = OpenPageFolder(settings, display, pageFolder);
    const FolderPlan plan = PlanFolderPages(settings, where.thumbnails, pos);
    std::size_t pageIndex = 0;
    PageFile page;
    OpenPage(page, settings, reporter, where, number, plan.pages, pageIndex++);
    bool stopped = false;
    while (true) {
      reporter.ProcessEvents();
      const std::string picture = (*FileList)[pos];
      const std::string name = NameOf(picture);
      const ThumbnailSize& t = plan.thumbnails[static_cast<std::size_t>(pos - folderStart)];
      if (t.exists) {
        if (!t.readable) {
          display.Error(11001, ThumbnailPath(settings, folder, name));
        } else if (t.width <= o.MaxThumbnailWidth()) {
          WritePictureCell(page, name, std::to_string(t.width), std::to_string(t.height),
                           where.pages.PathOf(name));
          ++cells;
          if (o.TableLayout()) {
            if (column < o.TableColumns()) {
              ++column;
            } else {
              WriteRowEnd(page);
              WriteRowStart(page);
              column = 1;
            }
          }
        }
        const int perPage = o.PicturesPerPage();
        if (perPage > 0 && cells >= perPage) {
          cells = 0;
          column = 1;
          WritePageFooter(page);
          FinishPage(page, where, display);
          if (reporter.AbortRequested()) {
            stopped = true;
            break;
          }
          OpenPage(page, settings, reporter, where, number, plan.pages, pageIndex++);
        }
      }
      ++pos;
      ++display.counters.progress;
      display.counters.handled = pos;
      display.Refresh();
      if (pos >= count || FolderOf((*FileList)[pos]) != folder) break;
    }
    if (stopped) break;
    WritePageFooter(page);
    FinishPage(page, where, display);
    if (pos < count) pageFolder = FolderOf((*FileList)[pos]);
    reporter.ProcessEvents();
  }
  EndRun(reporter, display);
}
