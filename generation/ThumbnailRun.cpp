#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "generation/Collection.h"
#include "generation/Gallery.h"
#include "generation/Generation.h"
#include "generation/Pictures.h"
#include "generation/Rerun.h"
#include "generation/RunDisplay.h"
#include "generation/ThumbnailRecord.h"
#include "generation/WorkerPool.h"
#include "generation/formats/colour.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/video.h"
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
  std::string record;  // the JPEG comment: what made the thumbnail
  // The gallery style's preview and 2x thumbnail; previewSize 0 in the classic style.
  GalleryFiles gallery;
};

struct ThumbnailResult {
  bool written = false;
  formats::Reason reason;  // why there is no thumbnail
  std::string error;       // or what failed after loading
  formats::Image preview;
  std::uint32_t ownMs = 0;
};

// Loads, reduces and writes one thumbnail; runs on a worker. Touches nothing
// but the job, its own bitmap and the two files.
ThumbnailResult MakeThumbnail(const ThumbnailJob& job) {
  const auto start = std::chrono::steady_clock::now();
  ThumbnailResult result;
  TWorkBitmap bitmap;
  const bool gallery = job.gallery.previewSize > 0;
  // One decode serves the preview and both thumbnails: at least the 2x
  // thumbnail's width, and the preview's box.
  bitmap.ReduceToWidth = gallery ? 2 * job.width : job.width;
  bitmap.ReduceToFit = gallery ? job.gallery.previewSize : 0;
  bitmap.KeepRatio = gallery || job.keepRatio;
  bitmap.Video = formats::IsVideoExtension(formats::LowerExtension(job.picture));
  try {
    if (LoadPicture(job.picture, bitmap, result.reason)) {
      if (gallery) {
        WriteGalleryFiles(bitmap, job.gallery, job.thumbnail, job.record, job.width, job.keepRatio,
                          job.quality);
      } else {
        if (bitmap.Width() > job.width) ResizeBitmap(bitmap, job.width, job.width, job.keepRatio);
        formats::ConvertToSrgb(bitmap.Pixels);  // per thumbnail pixel, once reduced
        if (bitmap.Video) formats::DrawPlayMark(bitmap.Pixels);
        std::string error;
        if (!formats::WriteJpegFile(bitmap.Pixels, job.quality, job.thumbnail, &error,
                                    job.record)) {
          throw std::runtime_error(error);
        }
      }
      result.written = true;
      if (job.preview) result.preview = std::move(bitmap.Pixels);
    }
  } catch (const std::exception& e) {
    result.error = e.what();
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

// A list entry of the thumbnail run on its way through the workers, or the
// end of a picture folder (its thumbnail folder is cleaned once every
// picture before it is back).
struct PendingPicture {
  enum class Kind { ThumbnailFolder, Current, Made, FolderEnd } kind;
  int position = 0;  // in the list, from 1
  std::string picture;
  std::string thumbnail;
  bool statistics = false;
  Freshness freshness = Freshness::Missing;  // of the thumbnail before the run
  std::future<ThumbnailResult> result;
  std::string folder;          // FolderEnd: the picture folder
  std::set<std::string> kept;  // FolderEnd: the made names of its pictures
  bool folderCreated = false;  // FolderEnd: its thumbnail folder was made by this run
};

// Pictures in flight per worker: enough to keep every worker busy while the
// main thread takes results back, few enough that memory stays bounded.
constexpr std::size_t kInFlightPerWorker = 2;

}  // namespace

std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name) {
  return folder + settings.ThumbnailFolder() + "/" + settings.ThumbnailPrefix() + name + ".jpg";
}

std::vector<std::string> MadeFileNames(RunSettings& settings, const std::string& name) {
  const std::string thumbnail = settings.ThumbnailPrefix() + name + ".jpg";
  return {thumbnail, thumbnail + kThumbnail2xSuffix, thumbnail + kPreviewSuffix};
}

void GenerateThumbnails(RunSettings& settings, RunReporter& shown, DryRun* dryRun) {
  EscapingReporter reporter(shown);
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
    if (p.kind == PendingPicture::Kind::FolderEnd) {
      RemoveStaleThumbnails(
          p.folder, settings.ThumbnailFolder(), p.kept,
          [&](const std::string& name) { return MadeFileNames(settings, name); }, p.folderCreated,
          reporter, display, dryRun != nullptr);
      return;
    }
    ++display.counters.progress;
    if (p.kind == PendingPicture::Kind::ThumbnailFolder) return;
    if (p.kind == PendingPicture::Kind::Made && dryRun != nullptr) {
      reporter.ActionLine(p.freshness == Freshness::Missing ? kWouldMakeText : kWouldRemakeText,
                          p.thumbnail);
    } else if (p.kind == PendingPicture::Kind::Made) {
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
        std::string why = r.error;
        if (why.empty()) {
          why = formats::ReasonText(r.reason, [&](int key) { return settings.LanguageText(key); });
        }
        display.Error(11001, why.empty() ? p.picture : p.picture + " (" + why + ")");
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
  std::set<std::string> kept;  // the made names of this picture folder's pictures
  bool folderReady = false;    // its thumbnail folder was made, or was there
  bool folderCreated = false;  // this run made it
  // Ends the picture folder being dispatched: its thumbnail folder is cleaned
  // when everything before this point is back.
  auto endFolder = [&] {
    if (folder.empty() || thumbnailFolder) return;
    PendingPicture end;
    end.kind = PendingPicture::Kind::FolderEnd;
    end.folder = folder;
    end.kept = std::move(kept);
    end.folderCreated = folderCreated;
    kept.clear();
    inFlight.push_back(std::move(end));
  };
  bool stopped = false;
  for (int pos = 0; pos < count; ++pos) {
    if (reporter.AbortRequested()) {
      stopped = true;
      break;
    }
    PendingPicture p;
    p.position = pos + 1;
    p.picture = (*FileList)[pos];
    if (pos == 0 || FolderOf(p.picture) != folder) {
      endFolder();
      folder = FolderOf(p.picture);
      const std::string sub = settings.ThumbnailFolder();
      const std::int32_t n = CountOccurrences("/", folder);
      // A thumbnail folder: its files get no thumbnail of their own.
      thumbnailFolder = TextAfterNth("/", folder, n - 1) == sub + "/";
      folderReady = false;
      folderCreated = false;
    }
    if (thumbnailFolder) {
      p.kind = PendingPicture::Kind::ThumbnailFolder;
    } else {
      const std::string name = NameOf(p.picture);
      p.thumbnail = ThumbnailPath(settings, folder, name);
      for (std::string& made : MadeFileNames(settings, name)) kept.insert(std::move(made));
      p.statistics = settings.Statistics();
      ThumbnailJob job{p.picture,
                       p.thumbnail,
                       settings.ThumbnailWidth(),
                       settings.KeepRatio(),
                       settings.JpegQuality(),
                       settings.Preview()};
      // The picture's stamp is taken before it is read: a change made while
      // it is read shows at the next run.
      const ThumbnailRecord record{"thumbnail", StampOf(p.picture).value_or(PictureStamp{}),
                                   ThumbnailFingerprint(job.width, job.keepRatio, job.quality)};
      job.record = RecordComment(record);
      std::optional<ThumbnailRecord> previewRecord;
      if (settings.GalleryStyle()) {
        previewRecord =
            ThumbnailRecord{"preview", record.picture, PreviewFingerprint(settings.PreviewSize())};
        job.gallery = {PreviewPath(settings, folder, name), Thumbnail2xPath(settings, folder, name),
                       settings.PreviewSize(), RecordComment(*previewRecord)};
      }
      // Update-only leaves a thumbnail made from this picture with these
      // settings (and its preview, in the gallery style); a dry run looks at
      // every thumbnail to tell making from making again.
      if (settings.UpdateOnly() || dryRun != nullptr) {
        p.freshness = CheckMadeFile(p.thumbnail, record);
        if (previewRecord && p.freshness == Freshness::Current) {
          p.freshness = CheckMadeFile(job.gallery.preview, *previewRecord);
        }
      }
      if (settings.UpdateOnly() && p.freshness == Freshness::Current) {
        p.kind = PendingPicture::Kind::Current;
      } else if (dryRun != nullptr) {
        p.kind = PendingPicture::Kind::Made;
        dryRun->thumbnailsToMake.insert(p.thumbnail);
      } else {
        p.kind = PendingPicture::Kind::Made;
        // The thumbnail folder is made when the first thumbnail of the
        // folder is handed out.
        if (!folderReady) {
          const std::string sub = folder + settings.ThumbnailFolder() + "/";
          folderCreated = !platform::DirectoryExists(sub);
          platform::ForceDirectories(sub);
          folderReady = true;
        }
        auto task = std::make_shared<std::packaged_task<ThumbnailResult()>>(
            [j = std::move(job)] { return MakeThumbnail(j); });
        p.result = task->get_future();
        pool.Run([task] { (*task)(); });
      }
    }
    inFlight.push_back(std::move(p));
    while (inFlight.size() > maxInFlight) takeBack();
  }
  // A folder cut short by Cancel is not cleaned: the rest of its pictures
  // were not looked at.
  if (!stopped) endFolder();
  while (!inFlight.empty()) takeBack();
  EndRun(reporter, display);
}
