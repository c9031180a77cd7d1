/*
 * Runs two batch jobs over the picture list that CollectPictures fills into FileList: making JPEG
 * thumbnails and writing HTML index pages. The thumbnail run hands each picture to a WorkerPool,
 * keeps a bounded queue of futures, and takes results back in list order so the output reads as a
 * one-thread run would. The page run plans each folder's pages first, then writes a header, one
 * cell per usable thumbnail and a footer for each page. Each page goes to a temporary file that is
 * only published when every write succeeded. Both runs report through a throttled RunDisplay and
 * end in EndRun, which clears FileList.
 */
#include "generation/Generation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "generation/Collection.h"
#include "generation/ProceduresImages.h"
#include "generation/WorkerPool.h"
#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "platform/dirsearch.h"
#include "platform/ticks.h"
#include "support/ProceduresChaine.h"

namespace {

// Both keep the folder with its trailing slash: "a/b/c.jpg" gives "a/b/" and "c.jpg". With no
// slash, rfind gives npos, npos + 1 wraps to 0, so the folder is empty and the name is the whole
// path.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// What a run shows: the counters, kept here and handed to the reporter at
// most every 50 ms, so a run of small pictures is not spent repainting. The
// last values are shown when the run ends.
class RunDisplay {
 public:
  static constexpr std::uint32_t kInterval = 50;

  // Shows at once, so the reporter has the total and the collection errors before the first entry
  // is handled.
  RunDisplay(RunReporter& reporter, int total, int errors) : reporter_(reporter) {
    counters.total = total;
    counters.errors = errors;
    Show();
  }
  // Shows the figures when the last showing is 50 ms old; true when it did.
  bool Refresh() {
    // Unsigned subtraction keeps the test right when the tick counter wraps around.
    if (platform::GetTickCount() - shown_ < kInterval) return false;
    Show();
    return true;
  }
  // A preview is handed over once and dropped, so only the latest one set between two showings
  // reaches the reporter.
  void Show() {
    shown_ = platform::GetTickCount();
    reporter_.ShowCounters(counters);
    if (preview_) {
      reporter_.ShowPreview(*preview_);
      preview_.reset();
    }
  }
  // Replaces any preview that has not been shown yet.
  void SetPreview(formats::Image image) {
    preview_ = std::make_unique<formats::Image>(std::move(image));
  }
  // Errors are counted and reported at once, outside the 50 ms throttle.
  void Error(int key, const std::string& subject) {
    ++counters.errors;
    reporter_.ErrorLine(key, subject);
  }

  RunCounters counters;

 private:
  RunReporter& reporter_;
  std::uint32_t shown_ = 0;
  std::unique_ptr<formats::Image> preview_;
};

// The final Show passes on the last figures, which the throttle may have held back. After FileList
// is cleared, a new run must collect its pictures again.
void EndRun(RunReporter& reporter, RunDisplay& display) {
  display.Show();
  FileList->Clear();
  reporter.SetBusy(false);
}

// One picture of the thumbnail run, with the settings read when it was
// handed to a worker.
struct ThumbnailJob {
  std::string picture;
  std::string thumbnail;
  int width = 0;
  bool keepRatio = true;
  int quality = 0;
  bool preview = false;
};

struct ThumbnailResult {
  bool written = false;
  std::string reason;  // why there is no thumbnail, when known
  formats::Image preview;
  std::uint32_t ownMs = 0;
};

// Loads, reduces and writes one thumbnail; runs on a worker. Touches nothing
// but the job, its own bitmap and the two files.
ThumbnailResult MakeThumbnail(const ThumbnailJob& job) {
  // Time is measured on the worker from load to write, so queue waiting is not part of ownMs.
  const auto start = std::chrono::steady_clock::now();
  ThumbnailResult result;
  TWorkBitmap bitmap;
  // Set before the bitmap is passed to LoadPicture, which receives it with these values.
  bitmap.ReduceToWidth = job.width;
  bitmap.KeepRatio = job.keepRatio;
  try {
    // When LoadPicture returns false, written stays false and reason holds whatever LoadPicture
    // put there, possibly nothing.
    if (LoadPicture(job.picture, bitmap, result.reason)) {
      // Only wider pictures are reduced; narrower ones keep their own size.
      if (bitmap.Width() > job.width) ResizeBitmap(bitmap, job.width, job.width, job.keepRatio);
      formats::ConvertToSrgb(bitmap.Pixels);  // per thumbnail pixel, once reduced
      std::string error;
      // A failed write is turned into an exception so it takes the same path as load errors, with
      // the writer's text as the reason.
      if (!formats::WriteJpegFile(bitmap.Pixels, job.quality, job.thumbnail, &error)) {
        throw std::runtime_error(error);
      }
      result.written = true;
      // Pixels are moved out only after the file is written, and only when a preview was asked
      // for.
      if (job.preview) result.preview = std::move(bitmap.Pixels);
    }
  } catch (const std::exception& e) {
    result.reason = e.what();
  }
  result.ownMs = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
  return result;
}

// A list entry of the thumbnail run on its way through the workers.
struct PendingPicture {
  // ThumbnailFolder entries are skipped, Existing ones are kept as found under UpdateOnly, and
  // only Made entries have a job running.
  enum class Kind { ThumbnailFolder, Existing, Made } kind;
  int position = 0;  // in the list, from 1
  std::string picture;
  std::string thumbnail;
  bool statistics = false;
  // Holds a shared state only for Made entries; for other kinds it stays empty and is never read.
  std::future<ThumbnailResult> result;
};

// Pictures in flight per worker: enough to keep every worker busy while the
// main thread takes results back, few enough that memory stays bounded.
constexpr std::size_t kInFlightPerWorker = 2;

}  // namespace

// The folder must end in "/", as FolderOf gives it. Example: folder "p/", thumbnail folder "th",
// prefix "t_", name "a.jpg" give "p/th/t_a.jpg.jpg".
std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name) {
  return folder + settings.ThumbnailFolder() + "/" + settings.ThumbnailPrefix() + name + ".jpg";
}

void GenerateThumbnails(RunSettings& settings, RunReporter& reporter) {
  // CollectPictures fills FileList; the count it returns starts the error counter.
  const int unreadable = CollectPictures(settings, reporter, false);
  reporter.StartStatistics();
  const int count = FileList->Count();
  RunDisplay display(reporter, count, unreadable);
  WorkerPool pool(settings.Workers());
  // For example, 4 workers allow 8 entries in the queue before the oldest is taken back.
  const std::size_t maxInFlight = kInFlightPerWorker * static_cast<std::size_t>(pool.Size());
  std::deque<PendingPicture> inFlight;
  std::uint32_t lastDone = platform::GetTickCount();

  // Takes the oldest entry back, waiting for its worker, and shows it as a
  // one-thread run would have at this point.
  auto takeBack = [&] {
    // Always the front entry, so results are reported in list order even when later workers finish
    // first.
    PendingPicture p = std::move(inFlight.front());
    inFlight.pop_front();
    ++display.counters.progress;
    // Entries in thumbnail folders count for progress but leave handled alone until a later entry
    // sets it.
    if (p.kind == PendingPicture::Kind::ThumbnailFolder) return;
    if (p.kind == PendingPicture::Kind::Made) {
      // Waiting in 10 ms steps keeps the reporter's events handled while a slow picture is still
      // being made.
      while (p.result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        reporter.ProcessEvents();
      }
      ThumbnailResult r = p.result.get();
      const std::uint32_t now = platform::GetTickCount();
      if (r.written) {
        reporter.ActionLine(11014, p.thumbnail);
        // RecordTick gets the worker's own time and the wall time since the previous Made entry
        // was taken back.
        if (p.statistics) reporter.RecordTick(r.ownMs, now - lastDone);
        if (!r.preview.pixels.empty()) display.SetPreview(std::move(r.preview));
        ++display.counters.written;
      } else {
        display.Error(11001, r.reason.empty() ? p.picture : p.picture + " (" + r.reason + ")");
      }
      // Set on failures too, so the next wall time starts from this entry.
      lastDone = now;
    }
    // Handled counts up to the entry's place in the list, the skipped
    // entries of thumbnail folders before it included.
    display.counters.handled = p.position;
    // Skipped for the last entry, whose figures EndRun shows.
    if (p.position < count) {
      // Statistics are refreshed only when the display itself was refreshed, keeping both to the
      // same pace.
      if (display.Refresh() && p.statistics) reporter.UpdateStatistics();
      reporter.ProcessEvents();
    }
  };

  std::string folder;
  bool thumbnailFolder = false;
  for (int pos = 0; pos < count; ++pos) {
    // Aborting only stops new work; entries already queued are still taken back by the loop after
    // this one.
    if (reporter.AbortRequested()) break;
    PendingPicture p;
    p.position = pos + 1;
    p.picture = (*FileList)[pos];
    // The folder tests run only when an entry's folder differs from the previous entry's.
    if (pos == 0 || FolderOf(p.picture) != folder) {
      folder = FolderOf(p.picture);
      const std::string sub = settings.ThumbnailFolder();
      const std::int32_t n = CountOccurrences("/", folder);
      // A thumbnail folder: its files get no thumbnail of their own.
      thumbnailFolder = TextAfterNth("/", folder, n - 1) == sub + "/";
      // The thumbnail subfolder is created here, on the main thread, before any job for that
      // folder can write into it.
      if (!thumbnailFolder) platform::ForceDirectories(folder + sub + "/");
    }
    if (thumbnailFolder) {
      p.kind = PendingPicture::Kind::ThumbnailFolder;
    } else {
      p.thumbnail = ThumbnailPath(settings, folder, NameOf(p.picture));
      p.statistics = settings.Statistics();
      // Under UpdateOnly an existing thumbnail is not rebuilt; the entry counts for progress but
      // not as written.
      if (settings.UpdateOnly() && platform::FileExists(p.thumbnail)) {
        p.kind = PendingPicture::Kind::Existing;
      } else {
        p.kind = PendingPicture::Kind::Made;
        // Settings are read here on the main thread and copied into the job, so workers never read
        // them. The shared_ptr makes the move-only packaged_task usable from a copyable callable.
        auto job = std::make_shared<std::packaged_task<ThumbnailResult()>>(
            [j = ThumbnailJob{p.picture, p.thumbnail, settings.ThumbnailWidth(),
                              settings.KeepRatio(), settings.JpegQuality(), settings.Preview()}] {
              return MakeThumbnail(j);
            });
        p.result = job->get_future();
        pool.Run([job] { (*job)(); });
      }
    }
    inFlight.push_back(std::move(p));
    while (inFlight.size() > maxInFlight) takeBack();
  }
  while (!inFlight.empty()) takeBack();
  // Reached after abort as well, with every queued entry taken back.
  EndRun(reporter, display);
}

// ---- HTML pages ----

namespace {

// Writes the text and a CRLF line end. It does nothing when the file is not open, and any failed
// write marks the page failed, which makes ClosePage discard it.
void Line(PageFile& page, const std::string& text) {
  if (page.file == nullptr) return;
  if (std::fputs(text.c_str(), page.file) < 0 || std::fputs("\r\n", page.file) < 0) {
    page.failed = true;
  }
}

// No line end, so cells outside a table follow each other on one line.
void Put(PageFile& page, const std::string& text) {
  if (page.file != nullptr && std::fputs(text.c_str(), page.file) < 0) page.failed = true;
}

bool TableMode(const PageFile& page) { return page.settings->TableLayout(); }

// Bytes of multibyte UTF-8 sequences all have the top bit set, so any of them makes the text
// non-ASCII.
bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Path of the first page closed without error in the latest page run; GenerateHtmlPages clears it
// at the start.
std::string& FirstPage() {
  static std::string path;
  return path;
}

// The navigation line: the previous page, every page number (the current one
// in bold, not linked) and the next page, in the page's text colour.
void WriteNavigation(PageFile& page) {
  // Example with three pages at index 1: a previous link to page 1, the 11062 text, "1" linked,
  // "2" in bold, "3" linked, then a next link to page 3. The first page has no previous link and
  // the last no next link.
  RunSettings& o = *page.settings;
  const std::string colour =
      " STYLE=\"color:" + ColorToHtml(static_cast<std::int32_t>(o.TextColor())) + "\"";
  // Links use the bare file names in page.run, so they point to pages in the same folder.
  auto link = [&](std::size_t i, const std::string& text) {
    return "<A HREF=\"" + LinkText(page.run[i]) + "\"" + colour + ">" + text + "</A>";
  };
  std::string line = "<P ALIGN=\"CENTER\">";
  if (page.index > 0) line += link(page.index - 1, o.LanguageText(11060)) + " | ";
  line += o.LanguageText(11062);
  for (std::size_t i = 0; i < page.run.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    line += " " + (i == page.index ? "<B>" + number + "</B>" : link(i, number));
  }
  if (page.index + 1 < page.run.size()) line += " | " + link(page.index + 1, o.LanguageText(11061));
  Line(page, line + "</P>");
}

void Lines(PageFile& page, const std::vector<std::string>& lines) {
  for (const auto& l : lines) Line(page, l);
}

}  // namespace

// Bytes outside printable ASCII and the listed characters become %XX; "&" becomes "&amp;" because
// the result goes inside an attribute. Example: " a#.jpg" gives "%20a%23.jpg". A name of only
// spaces has first at npos, so every space is encoded.
std::string LinkText(const std::string& name) {
  static const char* kHex = "0123456789ABCDEF";
  // Leading and trailing spaces would be dropped by the browser.
  const std::size_t first = name.find_first_not_of(' ');
  const std::size_t last = name.find_last_not_of(' ');
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // ":" would make "javascript:x.jpg" or "http:x.jpg" a scheme; "\" is a
    // separator to some browsers.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '#' || c == '%' || c == '?' || c == '<' ||
        c == '>' || c == ':' || c == '\\' || (c == ' ' && (i < first || i > last))) {
      out += '%';
      // High nibble, then low nibble: '#' (0x23) gives "%23".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Escapes for use as attribute or element text, such as the ALT text, without any
// percent-encoding.
std::string AttributeText(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Any other index gives an empty string, so the row is written with "ALIGN=" and no value.
std::string TableAlignment(RunSettings& settings) {
  switch (settings.TableAlignmentIndex()) {
    case 0:
      return "CENTER";
    case 1:
      return "RIGHT";
    case 2:
      return "LEFT";
    default:
      return "";
  }
}

void WriteRowStart(PageFile& page) {
  if (TableMode(page)) Line(page, "<TR ALIGN=" + TableAlignment(*page.settings) + ">");
}

void WriteRowEnd(PageFile& page) {
  if (TableMode(page)) Line(page, "</TR>");
}

// When the file cannot be created, failed is set and every later Line call on the page does
// nothing.
void WritePageHeader(PageFile& page) {
  RunSettings& o = *page.settings;
  page.file = formats::CreateFileBeside(page.path, page.temp);
  page.failed = page.file == nullptr;
  Line(page, "<!-- This page was created whith Galvora Version " + o.Version() + " -->");
  Line(page, "<HTML>");
  Line(page, "<HEAD>");
  // page.utf8 is decided by PageNeedsUtf8 before the header is written.
  if (page.utf8)
    Line(page, "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">");
  Line(page, "<TITLE>" + o.PageTitle() + "</TITLE>");
  Line(page, "<META NAME=\"GENERATOR\" CONTENT=\"Galvora\">");
  const char* const metas[] = {"KEYWORDS", "DESCRIPTION", "CATEGORY", "AUTHOR", "COPYRIGHT"};
  const std::array<std::string, 5> contents = o.MetaContents();
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const char* name = metas[i];
    const std::string& content = contents[i];
    if (!content.empty()) {
      Line(page, std::string("<META NAME=\"") + name + "\" CONTENT=\"" + content + "\">");
    }
  }
  Line(page, "</HEAD>");
  Line(page, "<BODY BGCOLOR=\"" + ColorToHtml(static_cast<std::int32_t>(o.BackgroundColor())) +
                 "\" TEXT=\"" + ColorToHtml(static_cast<std::int32_t>(o.TextColor())) + "\">");
  Lines(page, o.HeaderLines());
  // The table opens with its first row already started; WritePageFooter closes that row or the
  // last one started.
  if (TableMode(page)) {
    Line(page, "<DIV ALIGN=\"" + TableAlignment(o) + "\">");
    Line(page, "<TABLE BORDER=" + std::to_string(o.TableBorder()) + ">");
    WriteRowStart(page);
  }
}

// Always closes one row in table mode, matching the row WritePageHeader or the last row break left
// open.
void WritePageFooter(PageFile& page) {
  if (TableMode(page)) {
    Line(page, "</TR>");
    Line(page, "</TABLE>");
    Line(page, "</DIV>");
  }
  // Navigation appears only when the folder's pages form a run of more than one.
  if (page.run.size() > 1) WriteNavigation(page);
  Lines(page, page.settings->FooterLines());
  Line(page, "</BODY>");
  Line(page, "</HTML>");
}

// The picture link and the thumbnail source are relative to the page, the thumbnail path following
// the layout ThumbnailPath builds.
void WritePictureCell(PageFile& page, const std::string& name, const std::string& width,
                      const std::string& height, const std::string& fullPath) {
  RunSettings& o = *page.settings;
  const std::string anchor =
      "<A HREF=\"" + LinkText(name) + "\"><IMG SRC=\"" + LinkText(o.ThumbnailFolder()) + "/" +
      LinkText(o.ThumbnailPrefix() + name + ".jpg") + "\" WIDTH=\"" + width + "\" HEIGHT=\"" +
      height + "\" BORDER=\"" + std::to_string(o.PictureBorder()) + "\" ALT=\"" +
      AttributeText(name) + "\"></A>";
  if (!TableMode(page)) {
    Put(page, anchor);
    return;
  }
  std::string cell = "  <TD>";
  if (o.ShowFileSize()) cell += "<P ALIGN=\"CENTER\">";
  cell += anchor;
  // Whole kilobytes, rounded down: a 1500-byte file shows as 1 Ko.
  if (o.ShowFileSize()) cell += "<BR>" + std::to_string(FileSizeOf(fullPath) / 1024) + " Ko";
  cell += "</TD>";
  Line(page, cell);
}

const std::string& FirstPageOfLastRun() { return FirstPage(); }

// A failed fclose counts as a failure too. A failed page's temporary file is removed and the
// target is left as it was. Otherwise PublishFile puts the temporary file in place. A second call
// finds no file and no temporary file and returns the earlier outcome.
bool ClosePage(PageFile& page) {
  if (page.file != nullptr) {
    if (std::fclose(page.file) != 0) page.failed = true;
    page.file = nullptr;
  }
  if (!page.temp.empty()) {
    if (page.failed) {
      std::remove(page.temp.c_str());
    } else if (!formats::PublishFile(page.temp, page.path)) {
      page.failed = true;
    }
    page.temp.clear();
  }
  return !page.failed;
}

namespace {

// Closes the page and counts it as written, or as an error when it failed.
void FinishPage(PageFile& page, RunDisplay& display) {
  // Only a page that closed without error can become the first page of the run.
  if (ClosePage(page)) {
    if (FirstPage().empty()) FirstPage() = page.path;
    ++display.counters.written;
  } else {
    display.Error(11001, page.path);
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

// Walks the entries from pos while they share its folder, reading each thumbnail's size once. A
// new page starts as soon as one fills, as the writer does, so 4 usable names at 2 per page give
// pages of 2, 2 and 0 names.
FolderPlan PlanFolderPages(RunSettings& settings, int pos) {
  const int perPage = settings.PicturesPerPage();
  const int maxWidth = settings.MaxThumbnailWidth();
  const std::string folder = FolderOf((*FileList)[pos]);
  FolderPlan plan;
  plan.pages.emplace_back();
  for (; pos < FileList->Count() && FolderOf((*FileList)[pos]) == folder; ++pos) {
    const std::string name = NameOf((*FileList)[pos]);
    const std::string thumbnail = ThumbnailPath(settings, folder, name);
    ThumbnailSize& t = plan.thumbnails.emplace_back();
    t.exists = platform::FileExists(thumbnail);
    t.readable = t.exists && formats::ReadJpegSize(thumbnail, t.width, t.height);
    // Missing, unreadable or too wide thumbnails keep their slot in thumbnails, so indexes match
    // list positions, but take no place on a page.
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
  // Navigation texts only count when the navigation line will be written.
  if (page.run.size() > 1) {
    for (int key : {11060, 11061, 11062}) texts.push_back(o.LanguageText(key));
  }
  return !std::all_of(texts.begin(), texts.end(), IsAscii);
}

// The page file is pageFolder + stem + number + ".htm", and number then moves on. For a run of
// several pages, first = number - index recovers the first page's number. For example, number 3 at
// index 2 gives names from stem1.htm on.
void OpenPage(PageFile& page, RunSettings& settings, RunReporter& reporter,
              const std::string& pageFolder, int& number,
              const std::vector<std::vector<std::string>>& plan, std::size_t index) {
  page = PageFile{};
  page.settings = &settings;
  const std::string stem = settings.PageName();
  page.path = pageFolder + stem + std::to_string(number) + ".htm";
  // A single planned page, or an index past the plan, leaves run empty, so no navigation is
  // written.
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

// Page numbers restart at FirstPageNumber for each folder, and each folder's pages are written
// into that folder.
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
    // Abort is checked before each folder and after each finished page.
    if (reporter.AbortRequested()) break;
    const int folderStart = pos;
    const FolderPlan plan = PlanFolderPages(settings, pos);
    std::size_t pageIndex = 0;
    PageFile page;
    OpenPage(page, settings, reporter, pageFolder, number, plan.pages, pageIndex++);
    bool stopped = false;
    while (true) {
      reporter.ProcessEvents();
      const std::string picture = (*FileList)[pos];
      const std::string name = NameOf(picture);
      // pos - folderStart indexes the plan, which starts at the folder's first entry.
      const ThumbnailSize& t = plan.thumbnails[static_cast<std::size_t>(pos - folderStart)];
      if (t.exists) {
        // An existing but unreadable thumbnail is an error; a missing one is skipped without
        // error, and so is one wider than the maximum.
        if (!t.readable) {
          display.Error(11001, ThumbnailPath(settings, folder, name));
        } else if (t.width <= o.MaxThumbnailWidth()) {
          WritePictureCell(page, name, std::to_string(t.width), std::to_string(t.height), picture);
          ++cells;
          if (TableMode(page)) {
            // After TableColumns cells the row is closed and a new one started, so a full last row
            // leaves an empty row for the footer to close.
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
        // cells counts only written cells, so pages break where PlanFolderPages split them.
        if (perPage > 0 && cells >= perPage) {
          cells = 0;
          column = 1;
          WritePageFooter(page);
          FinishPage(page, display);
          // Stopping here skips the next page entirely, so no page is left open.
          if (reporter.AbortRequested()) {
            stopped = true;
            break;
          }
          OpenPage(page, settings, reporter, pageFolder, number, plan.pages, pageIndex++);
        }
      }
      ++pos;
      ++display.counters.progress;
      display.counters.handled = pos;
      display.Refresh();
      // The folder's pages end at the first entry of another folder or at the end of the list.
      if (pos >= count || FolderOf((*FileList)[pos]) != folder) break;
    }
    if (stopped) break;
    // Closes the folder's last page, which may hold no cells when the previous page filled
    // exactly.
    WritePageFooter(page);
    FinishPage(page, display);
    if (pos < count) pageFolder = FolderOf((*FileList)[pos]);
    reporter.ProcessEvents();
  }
  EndRun(reporter, display);
}
