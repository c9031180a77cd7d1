#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "generation/Collection.h"
#include "generation/Generation.h"
#include "generation/Pictures.h"
#include "generation/RunDisplay.h"
#include "generation/WorkerPool.h"
#include "generation/formats/colour.h"
#include "generation/formats/jpeg.h"
#include "platform/folder.h"
#include "platform/ticks.h"
#include "support/text.h"

namespace {

// Log texts: the thumbnails of a folder cannot be written; a thumbnail
// folder that is a link is not written through; one thumbnail cannot be
// written; a picture that became a link leading out of the tree.
constexpr int kCannotWriteText = 11043;
constexpr int kLinkedThumbnailFolderText = 11045;
constexpr int kCannotWriteFileText = 11047;
constexpr int kOutsideFileLinkText = 11046;

// One picture of the thumbnail run, with the settings read when it was
// handed to a worker: the picture `name` in the open folder `pictures`, its
// thumbnail `thumbnail` in the open folder `thumbnails`.
struct ThumbnailJob {
  std::shared_ptr<const platform::Folder> pictures;
  std::string name;
  platform::FileId tree;  // the chosen folder the pictures lie in
  std::shared_ptr<const platform::Folder> thumbnails;
  std::string thumbnail;
  int width = 0;
  bool keepRatio = true;
  int quality = 0;
  bool preview = false;
};

struct ThumbnailResult {
  bool written = false;
  std::string reason;        // why there is no thumbnail, when known
  int writeError = 0;        // the thumbnail could not be written: why (platform::NewFile::Error)
  bool outsideLink = false;  // the picture became a link that leads out of the tree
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
    platform::Folder linked;
    const std::string path = PicturePath(*job.pictures, job.name, job.tree, linked);
    if (path.empty()) {
      result.outsideLink = true;
    } else if (LoadPicture(path, bitmap, result.reason)) {
      if (bitmap.Width() > job.width) ResizeBitmap(bitmap, job.width, job.width, job.keepRatio);
      formats::ConvertToSrgb(bitmap.Pixels);  // per thumbnail pixel, once reduced
      platform::NewFile file;
      if (!file.Create(*job.thumbnails, job.thumbnail)) {
        result.writeError = file.Error();
        return result;
      }
      std::string error;
      if (!formats::WriteJpeg(bitmap.Pixels, job.quality, file.Stream(), &error)) {
        if (std::ferror(file.Stream()) == 0) throw std::runtime_error(error);
        result.writeError = errno != 0 ? errno : EIO;
        return result;
      }
      if (!file.Publish()) {
        result.writeError = file.Error();
        return result;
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

// A picture folder of the thumbnail run: its thumbnail folder, held open,
// or why there is none (said once, with the folder's first picture).
struct ThumbnailFolder {
  std::shared_ptr<const platform::Folder> pictures, thumbnails;
  platform::FileId tree;
  int key = 0;  // the text of the failure; 0 when the folder is open
  std::string failure;
  bool failureShown = false;
};

// Opens the picture folder `folder` and its thumbnail folder `sub`, making
// it when it is missing (only it: a picture folder that went away is not
// made again). A thumbnail folder that is a link is not written through.
ThumbnailFolder OpenThumbnailFolder(const std::string& folder, const std::string& sub) {
  ThumbnailFolder t;
  int error = 0;
  auto pictures = std::make_shared<platform::Folder>(OpenListedFolder(folder, &error));
  if (!pictures->IsOpen()) {
    t.key = kCannotWriteText;
    t.failure = FolderName(folder) + ": " + platform::WriteErrorText(error);
    return t;
  }
  auto thumbnails = std::make_shared<platform::Folder>(pictures->MakeSubfolder(sub, &error));
  if (!thumbnails->IsOpen()) {
    switch (platform::KindOf(*pictures, sub)) {
      case platform::EntryKind::Link:
        t.key = kLinkedThumbnailFolderText;
        t.failure = folder + sub;
        break;
      case platform::EntryKind::Missing:  // it could not be made
        t.key = kCannotWriteText;
        t.failure = FolderName(folder) + ": " + platform::WriteErrorText(error);
        break;
      default:
        t.key = kCannotWriteText;
        t.failure = folder + sub + ": " + platform::WriteErrorText(error);
    }
    return t;
  }
  t.pictures = std::move(pictures);
  t.thumbnails = std::move(thumbnails);
  if (const ListedFolder* listed = FileList->FindFolder(folder)) t.tree = listed->tree;
  return t;
}

// A list entry of the thumbnail run on its way through the workers.
struct PendingPicture {
  enum class Kind { ThumbnailFolder, Unwritable, Existing, Made } kind;
  int position = 0;  // in the list, from 1
  std::string picture;
  std::string thumbnail;  // its path
  std::shared_ptr<ThumbnailFolder> folder;
  bool statistics = false;
  std::future<ThumbnailResult> result;
};

// Pictures in flight per worker: enough to keep every worker busy while the
// main thread takes results back, few enough that memory stays bounded.
constexpr std::size_t kInFlightPerWorker = 2;

}  // namespace

std::string ThumbnailName(const std::string& prefix, const std::string& name) {
  constexpr std::size_t kNameMax = 255;
  constexpr std::string_view kEnd = ".jpg";
  std::string full = prefix + name;
  if (full.size() + kEnd.size() <= kNameMax) return full + std::string(kEnd);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : full) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char tail[18];
  std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
  std::size_t keep = kNameMax - kEnd.size() - (sizeof tail - 1);
  // Cut before a character, never inside one.
  while (keep > 0 && (static_cast<unsigned char>(full[keep]) & 0xC0) == 0x80) --keep;
  full.resize(keep);
  return full + tail + std::string(kEnd);
}

std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name) {
  return folder + settings.ThumbnailFolder() + "/" +
         ThumbnailName(settings.ThumbnailPrefix(), name);
}

void GenerateThumbnails(RunSettings& settings, RunReporter& reporter) {
  const int unreadable = CollectPictures(settings, reporter, false);
  reporter.StartStatistics();
  const int count = FileList->Count();
  RunDisplay display(reporter, count, unreadable);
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
    ThumbnailFolder& where = *p.folder;
    // One line for a folder whose thumbnails cannot be written, not one per picture.
    auto folderFailed = [&](int key, const std::string& failure) {
      if (where.failureShown) return;
      where.failureShown = true;
      display.Error(key, failure);
    };
    if (p.kind == PendingPicture::Kind::Unwritable) folderFailed(where.key, where.failure);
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
      } else if (r.outsideLink) {
        display.Error(kOutsideFileLinkText, p.picture);
      } else if (r.writeError != 0 && platform::IsFolderWriteError(r.writeError)) {
        folderFailed(kCannotWriteText, FolderName(FolderOf(p.thumbnail)) + ": " +
                                           platform::WriteErrorText(r.writeError));
      } else if (r.writeError != 0) {
        display.Error(kCannotWriteFileText,
                      p.thumbnail + ": " + platform::WriteErrorText(r.writeError));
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
  std::shared_ptr<ThumbnailFolder> openFolder;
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
      openFolder.reset();
      if (!thumbnailFolder) {
        openFolder = std::make_shared<ThumbnailFolder>(OpenThumbnailFolder(folder, sub));
      }
    }
    p.folder = openFolder;
    const std::string name = NameOf(p.picture);
    const std::string thumbnail = ThumbnailName(settings.ThumbnailPrefix(), name);
    if (thumbnailFolder) {
      p.kind = PendingPicture::Kind::ThumbnailFolder;
    } else if (openFolder->thumbnails == nullptr) {
      p.kind = PendingPicture::Kind::Unwritable;
    } else {
      p.thumbnail = folder + settings.ThumbnailFolder() + "/" + thumbnail;
      p.statistics = settings.Statistics();
      if (settings.UpdateOnly() &&
          platform::KindOf(*openFolder->thumbnails, thumbnail) == platform::EntryKind::File) {
        p.kind = PendingPicture::Kind::Existing;
      } else {
        p.kind = PendingPicture::Kind::Made;
        auto job = std::make_shared<std::packaged_task<ThumbnailResult()>>(
            [j = ThumbnailJob{openFolder->pictures, name, openFolder->tree, openFolder->thumbnails,
                              thumbnail, settings.ThumbnailWidth(), settings.KeepRatio(),
                              settings.JpegQuality(), settings.Preview()}] {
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
