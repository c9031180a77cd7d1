#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "generation/ClassicPage.h"
#include "generation/Collection.h"
#include "generation/Gallery.h"
#include "generation/Generation.h"
#include "generation/Rerun.h"
#include "generation/RunDisplay.h"
#include "generation/formats/jpeg.h"
#include "platform/dirsearch.h"
#include "platform/folder.h"
#include "support/text.h"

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

// Says why a page could not be written: once for its folder when no file can
// be written there, else for the page.
void PageFailed(const PageFile& page, PageFolder& folder, RunDisplay& display) {
  if (!folder.pages.IsOpen() || platform::IsFolderWriteError(page.writeError)) {
    if (folder.failureShown) return;
    folder.failureShown = true;
    const int error = folder.pages.IsOpen() ? page.writeError : folder.openError;
    display.Error(kCannotWritePagesText,
                  MessageFolder(folder.pages.Path()) + ": " + platform::WriteErrorText(error));
  } else {
    display.Error(kCannotWritePageText,
                  page.path + ": " + platform::WriteErrorText(page.writeError));
  }
}

// Puts the page in place when its bytes changed, or says what a dry run would
// do. A page that shows a thumbnail a dry run would make (`pending`) cannot
// be compared: it would be written.
void FinishPage(PageFile& page, PageFolder& folder, RunReporter& reporter, RunDisplay& display,
                DryRun* dryRun, bool pending) {
  FileWrite result = FileWrite::Unchanged;
  if (dryRun != nullptr && pending) {
    const std::string name = page.path.substr(page.path.rfind('/') + 1);
    result = platform::KindOf(folder.pages, name) != platform::EntryKind::Missing
                 ? FileWrite::Replaced
                 : FileWrite::Created;
  } else {
    result = ClosePage(page, dryRun != nullptr);
  }
  if (result == FileWrite::Failed) {
    PageFailed(page, folder, display);
    return;
  }
  if (FirstPage().empty()) FirstPage() = page.path;
  if (result == FileWrite::Unchanged) return;
  if (dryRun != nullptr) {
    reporter.ActionLine(result == FileWrite::Created ? kWouldMakeText : kWouldRemakeText,
                        page.path);
  } else {
    reporter.ActionLine(11014, page.path);
    ++display.counters.written;
  }
}

// The thumbnail of one list entry as the page run finds it.
struct ThumbnailSize {
  bool exists = false;
  bool readable = false;  // its JPEG header could be read
  bool pending = false;   // a dry run would make it: its size is not known
  int width = 0, height = 0;
};

// A folder run of the page run, worked out before its first page is written
// (the navigation line and the charset need it): each entry's thumbnail, read
// once, and the picture names on each page, split as the run breaks its pages.
// The last page is the one that holds the last picture; a folder with no
// picture to show has one empty page.
struct FolderPlan {
  std::vector<ThumbnailSize> thumbnails;  // from the run's first entry on
  std::vector<std::vector<std::string>> pages;
  std::vector<bool> pending;  // per page: it shows a thumbnail a dry run would make
};

FolderPlan PlanFolderPages(RunSettings& settings, const platform::Folder& thumbnails, int pos,
                           const DryRun* dryRun) {
  const int perPage = settings.PicturesPerPage();
  const int maxWidth = settings.MaxThumbnailWidth();
  const std::string folder = FolderOf((*FileList)[pos]);
  FolderPlan plan;
  plan.pages.emplace_back();
  plan.pending.push_back(false);
  for (; pos < FileList->Count() && FolderOf((*FileList)[pos]) == folder; ++pos) {
    const std::string name = NameOf((*FileList)[pos]);
    const std::string thumbnail = ThumbnailName(settings.ThumbnailPrefix(), name);
    ThumbnailSize& t = plan.thumbnails.emplace_back();
    t.pending = dryRun != nullptr &&
                dryRun->thumbnailsToMake.contains(ThumbnailPath(settings, folder, name));
    const platform::EntryKind kind = thumbnails.IsOpen() ? platform::KindOf(thumbnails, thumbnail)
                                                         : platform::EntryKind::Missing;
    // A link there is no thumbnail of ours: it is said, not followed.
    t.exists = t.pending || kind == platform::EntryKind::File || kind == platform::EntryKind::Link;
    t.readable = t.pending || (t.exists && formats::ReadJpegSize(thumbnails.PathOf(thumbnail),
                                                                 t.width, t.height));
    if (!t.readable || t.width > maxWidth) continue;
    if (perPage > 0 && static_cast<int>(plan.pages.back().size()) >= perPage) {
      plan.pages.emplace_back();
      plan.pending.push_back(false);
    }
    plan.pages.back().push_back(name);
    if (t.pending) plan.pending.back() = true;
  }
  return plan;
}

// Whether the page's texts hold anything beyond ASCII.
bool PageNeedsUtf8(const PageFile& page, const std::vector<std::string>& names) {
  RunSettings& o = *page.settings;
  std::vector<std::string> texts;
  for (const std::string& name : names) texts.push_back(EscapeForDisplay(name));
  texts.push_back(o.PageTitle());
  for (const std::string& meta : o.MetaContents()) texts.push_back(meta);
  for (const std::string& line : o.HeaderLines()) texts.push_back(line);
  for (const std::string& line : o.FooterLines()) texts.push_back(line);
  if (page.run.size() > 1) {
    for (int key : {11060, 11061, 11062}) texts.push_back(o.LanguageText(key));
  }
  return !std::all_of(texts.begin(), texts.end(), IsAscii);
}

// Starts page `index` of the folder's plan.
void OpenPage(PageFile& page, RunSettings& settings, const PageFolder& folder,
              const PageNaming& naming, const FolderPlan& plan, std::size_t index) {
  page = PageFile{};
  page.settings = &settings;
  if (folder.pages.IsOpen()) page.folder = &folder.pages;
  page.path = folder.pages.Path() + naming.name(static_cast<int>(index));
  if (plan.pages.size() > 1) {
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
      page.run.push_back(naming.name(static_cast<int>(i)));
    }
    page.index = index;
  }
  page.utf8 = PageNeedsUtf8(page, plan.pages[index]);
  WritePageHeader(page);
}

}  // namespace

void GenerateHtmlPages(RunSettings& settings, RunReporter& shown, DryRun* dryRun) {
  EscapingReporter reporter(shown);
  if (settings.GalleryStyle()) {
    FirstPage() = GenerateGalleryPages(settings, reporter, dryRun);
    return;
  }
  std::map<std::string, int> leftOut;
  const int unreadable = CollectPictures(settings, reporter, true, &leftOut);
  FirstPage().clear();
  const int count = FileList->Count();
  RunDisplay display(reporter, count, unreadable, std::move(leftOut));
  RunSettings& o = settings;
  int pos = 0;
  while (pos < count) {
    const std::string folder = FolderOf((*FileList)[pos]);
    int cells = 0;
    int column = 1;
    if (reporter.AbortRequested()) break;
    const int folderStart = pos;
    PageFolder where = OpenPageFolder(settings, display, folder);
    const FolderPlan plan = PlanFolderPages(settings, where.thumbnails, pos, dryRun);
    const PageNaming naming = ClassicPageNaming(o.PageName(), o.FirstPageNumber());
    std::size_t pageIndex = 0;
    PageFile page;
    OpenPage(page, settings, where, naming, plan, pageIndex);
    bool stopped = false;
    while (true) {
      reporter.ProcessEvents();
      const std::string name = NameOf((*FileList)[pos]);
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
        // A full page is followed by the next one only when a picture is
        // left for it.
        const int perPage = o.PicturesPerPage();
        if (perPage > 0 && cells >= perPage && pageIndex + 1 < plan.pages.size()) {
          cells = 0;
          column = 1;
          WritePageFooter(page);
          FinishPage(page, where, reporter, display, dryRun, plan.pending[pageIndex]);
          if (reporter.AbortRequested()) {
            stopped = true;
            break;
          }
          OpenPage(page, settings, where, naming, plan, ++pageIndex);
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
    FinishPage(page, where, reporter, display, dryRun, plan.pending[pageIndex]);
    if (where.pages.IsOpen()) {
      RemoveStalePages(where.pages, naming, static_cast<int>(plan.pages.size()), reporter, display,
                       dryRun != nullptr);
    }
    reporter.ProcessEvents();
  }
  EndRun(reporter, display);
}
