#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>

#include "generation/Collection.h"
#include "generation/Generation.h"
#include "generation/Pictures.h"
#include "generation/RunDisplay.h"
#include "generation/WorkerPool.h"
#include "generation/formats/colour.h"
#include "generation/formats/jpeg.h"
#include "platform/dirsearch.h"
#include "platform/sandbox.h"
#include "platform/ticks.h"
#include "support/text.h"

namespace {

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
      formats::ConvertToSrgb(bitmap.Pixels);  // per thumbnail pixel, once reduced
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

constexpr int kUnwalledPostScriptText = 11090;

bool HoldsPostScript(TFileList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    std::string end = list[i].size() >= 4 ? list[i].substr(list[i].size() - 4) : std::string();
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    if (end == ".eps") return true;
  }
  return false;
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
  const int unreadable = CollectPictures(settings, reporter, false);
  reporter.StartStatistics();
  const int count = FileList->Count();
  RunDisplay display(reporter, count, unreadable);
  // PostScript pictures are rendered by Ghostscript; without the kernel's
  // wall only its own -dSAFER guards them, and the run says so once.
  if (platform::FileSandbox::Abi() == 0 && HoldsPostScript(*FileList)) {
    reporter.NoticeLine(kUnwalledPostScriptText, "");
  }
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
        reporter.ActionLine(11014, EscapeForDisplay(p.thumbnail));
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
      if (settings.UpdateOnly() && platform::FileExists(p.thumbnail)) {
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
