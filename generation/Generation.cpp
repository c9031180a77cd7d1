#include "generation/Generation.h"

#include <array>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include "generation/Collection.h"
#include "generation/ProceduresImages.h"
#include "generation/WorkerPool.h"
#include "generation/formats/jpeg.h"
#include "platform/dirsearch.h"
#include "platform/ticks.h"
#include "support/ProceduresChaine.h"

namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// What a run shows: the counters, kept here and handed to the reporter at
// most every 50 ms, so a run of small pictures is not spent repainting. The
// last values are shown when the run ends.
class RunDisplay {
 public:
  static constexpr std::uint32_t kInterval = 50;

  RunDisplay(RunReporter& reporter, int total) : reporter_(reporter) {
    counters.total = total;
    Show();
  }
  // Shows the figures when the last showing is 50 ms old; true when it did.
  bool Refresh() {
    if (platform::GetTickCount() - shown_ < kInterval) return false;
    Show();
    return true;
  }
  void Show() {
    shown_ = platform::GetTickCount();
    reporter_.ShowCounters(counters);
    if (preview_) {
      reporter_.ShowPreview(*preview_);
      preview_.reset();
    }
  }
  void SetPreview(formats::Image image) {
    preview_ = std::make_unique<formats::Image>(std::move(image));
  }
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
  const auto start = std::chrono::steady_clock::now();
  ThumbnailResult result;
  TWorkBitmap bitmap;
  bitmap.ReduceToWidth = job.width;
  bitmap.KeepRatio = job.keepRatio;
  try {
    if (LoadPicture(job.picture, bitmap, result.reason)) {
      if (bitmap.Width() > job.width) ResizeBitmap(bitmap, job.width, job.width, job.keepRatio);
      std::string error;
      if (!formats::WriteJpegFile(bitmap.Pixels, job.quality, job.thumbnail, &error)) {
        throw std::runtime_error(error);
      }
      result.written = true;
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
  enum class Kind { ThumbnailFolder, Existing, Made } kind;
  int position = 0;  // in the list, from 1
  std::string picture;
  std::string thumbnail;
  bool statistics = false;
  std::future<ThumbnailResult> result;
};

// Pictures in flight per worker: enough to keep every worker busy while the
// main thread takes results back, few enough that memory stays bounded.
constexpr std::size_t kInFlightPerWorker = 2;

}  // namespace

std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name) {
  return folder + settings.ThumbnailFolder() + "/" + settings.ThumbnailPrefix() + name + ".jpg";
}

void GenerateThumbnails(RunSettings& settings, RunReporter& reporter) {
  CollectPictures(settings, reporter, false);
  reporter.StartStatistics();
  const int count = FileList->Count();
  RunDisplay display(reporter, count);
  WorkerPool pool(settings.Workers());
  const std::size_t maxInFlight = kInFlightPerWorker * static_cast<std::size_t>(pool.Size());
  std::deque<PendingPicture> inFlight;
  std::uint32_t lastDone = platform::GetTickCount();

  // Takes the oldest entry back, waiting for its worker, and shows it as a
  // one-thread run would have at this point.
  auto takeBack = [&] {
    PendingPicture p = std::move(inFlight.front());
    inFlight.pop_front();
    ++display.counters.progress;
    if (p.kind == PendingPicture::Kind::ThumbnailFolder) return;
    if (p.kind == PendingPicture::Kind::Made) {
      while (p.result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        reporter.ProcessEvents();
      }
      ThumbnailResult r = p.result.get();
      const std::uint32_t now = platform::GetTickCount();
      if (r.written) {
        reporter.ActionLine(11014, p.thumbnail);
        if (p.statistics) reporter.RecordTick(r.ownMs, now - lastDone);
        if (!r.preview.pixels.empty()) display.SetPreview(std::move(r.preview));
        ++display.counters.written;
      } else {
        display.Error(11001, r.reason.empty() ? p.picture : p.picture + " (" + r.reason + ")");
      }
      lastDone = now;
    }
    // Handled counts up to the entry's place in the list, the skipped
    // entries of thumbnail folders before it included.
    display.counters.handled = p.position;
    if (p.position < count) {
      if (display.Refresh() && p.statistics) reporter.UpdateStatistics();
      reporter.ProcessEvents();
    }
  };

  std::string folder;
  bool thumbnailFolder = false;
  for (int pos = 0; pos < count; ++pos) {
    if (reporter.AbortRequested()) break;
    PendingPicture p;
    p.position = pos + 1;
    p.picture = (*FileList)[pos];
    if (pos == 0 || FolderOf(p.picture) != folder) {
      folder = FolderOf(p.picture);
      const std::string sub = settings.ThumbnailFolder();
      const std::int32_t n = CountOccurrences("/", folder);
      // A thumbnail folder: its files get no thumbnail of their own.
      thumbnailFolder = TextAfterNth("/", folder, n - 1) == sub + "/";
      if (!thumbnailFolder) platform::ForceDirectories(folder + sub + "/");
    }
    if (thumbnailFolder) {
      p.kind = PendingPicture::Kind::ThumbnailFolder;
    } else {
      p.thumbnail = ThumbnailPath(settings, folder, NameOf(p.picture));
      p.statistics = settings.Statistics();
      if (platform::FileExists(p.thumbnail) && settings.UpdateOnly()) {
        p.kind = PendingPicture::Kind::Existing;
      } else {
        p.kind = PendingPicture::Kind::Made;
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
  EndRun(reporter, display);
}

// ---- HTML pages ----

namespace {

void Line(PageFile& page, const std::string& text) {
  if (page.file == nullptr) return;
  if (std::fputs(text.c_str(), page.file) < 0 || std::fputs("\r\n", page.file) < 0) {
    page.failed = true;
  }
}

void Put(PageFile& page, const std::string& text) {
  if (page.file != nullptr && std::fputs(text.c_str(), page.file) < 0) page.failed = true;
}

bool TableMode(const PageFile& page) { return page.settings->TableLayout(); }

void Lines(PageFile& page, const std::vector<std::string>& lines) {
  for (const auto& l : lines) Line(page, l);
}

}  // namespace

std::string LinkText(const std::string& name) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '#' || c == '%' || c == '?' || c == '<' ||
        c == '>') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string AttributeText(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"') {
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

void WritePageHeader(PageFile& page) {
  RunSettings& o = *page.settings;
  page.file = std::fopen(page.path.c_str(), "wb");
  page.failed = page.file == nullptr;
  Line(page, "<!-- This page was created whith Galvora Version " + o.Version() + " -->");
  Line(page, "<HTML>");
  Line(page, "<HEAD>");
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
  if (TableMode(page)) {
    Line(page, "<DIV ALIGN=\"" + TableAlignment(o) + "\">");
    Line(page, "<TABLE BORDER=" + std::to_string(o.TableBorder()) + ">");
    WriteRowStart(page);
  }
}

void WritePageFooter(PageFile& page) {
  if (TableMode(page)) {
    Line(page, "</TR>");
    Line(page, "</TABLE>");
    Line(page, "</DIV>");
  }
  Lines(page, page.settings->FooterLines());
  Line(page, "</BODY>");
  Line(page, "</HTML>");
}

void WritePictureCell(PageFile& page, const std::string& name, const std::string& width,
                      const std::string& height, const std::string& fullPath) {
  RunSettings& o = *page.settings;
  const std::string anchor =
      "<A HREF=\"" + LinkText(name) + "\"><IMG SRC=\"" + LinkText(o.ThumbnailFolder()) +
      "/" + LinkText(o.ThumbnailPrefix() + name + ".jpg") + "\" WIDTH=\"" + width +
      "\" HEIGHT=\"" + height + "\" BORDER=\"" + std::to_string(o.PictureBorder()) +
      "\" ALT=\"" + AttributeText(name) + "\"></A>";
  if (!TableMode(page)) {
    Put(page, anchor);
    return;
  }
  std::string cell = "  <TD>";
  if (o.ShowFileSize()) cell += "<P ALIGN=\"CENTER\">";
  cell += anchor;
  if (o.ShowFileSize()) cell += "<BR>" + std::to_string(FileSizeOf(fullPath) / 1024) + " Ko";
  cell += "</TD>";
  Line(page, cell);
}

bool ClosePage(PageFile& page) {
  if (page.file != nullptr) {
    if (std::fclose(page.file) != 0) page.failed = true;
    page.file = nullptr;
  }
  return !page.failed;
}

namespace {

// Closes the page and counts it as written, or as an error when it failed.
void FinishPage(PageFile& page, RunDisplay& display) {
  if (ClosePage(page)) {
    ++display.counters.written;
  } else {
    display.Error(11001, page.path);
  }
}

void OpenPage(PageFile& page, RunSettings& settings, RunReporter& reporter,
              const std::string& pageFolder, int& number) {
  page = PageFile{};
  page.settings = &settings;
  page.path = pageFolder + settings.PageName() + std::to_string(number) + ".htm";
  reporter.ActionLine(11014, page.path);
  ++number;
  WritePageHeader(page);
}

}  // namespace

void GenerateHtmlPages(RunSettings& settings, RunReporter& reporter) {
  CollectPictures(settings, reporter, true);
  const int count = FileList->Count();
  RunDisplay display(reporter, count);
  RunSettings& o = settings;
  int pos = 0;
  std::string pageFolder = count > 0 ? FolderOf((*FileList)[0]) : std::string();
  while (pos < count) {
    const std::string folder = FolderOf((*FileList)[pos]);
    int number = o.FirstPageNumber();
    int cells = 0;
    int column = 1;
    if (reporter.AbortRequested()) break;
    PageFile page;
    OpenPage(page, settings, reporter, pageFolder, number);
    bool stopped = false;
    while (true) {
      reporter.ProcessEvents();
      const std::string picture = (*FileList)[pos];
      const std::string name = NameOf(picture);
      const std::string thumbnail = ThumbnailPath(settings, folder, name);
      if (platform::FileExists(thumbnail)) {
        int w = 0, h = 0;
        if (!formats::ReadJpegSize(thumbnail, w, h)) {
          display.Error(11001, thumbnail);
        } else if (w <= o.MaxThumbnailWidth()) {
          WritePictureCell(page, name, std::to_string(w), std::to_string(h), picture);
          ++cells;
          if (TableMode(page)) {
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
          FinishPage(page, display);
          if (reporter.AbortRequested()) {
            stopped = true;
            break;
          }
          OpenPage(page, settings, reporter, pageFolder, number);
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
    FinishPage(page, display);
    if (pos < count) pageFolder = FolderOf((*FileList)[pos]);
    reporter.ProcessEvents();
  }
  EndRun(reporter, display);
}
