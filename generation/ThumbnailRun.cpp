#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "generation/Collection.h"
#include "generation/Gallery.h"
#include "generation/Generation.h"
#include "generation/Pictures.h"
#include "generation/Rerun.h"
#include "generation/RunDisplay.h"
#include "generation/ThumbnailRecord.h"
#include "generation/WorkerPool.h"
#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/video.h"
#include "platform/folder.h"
#include "platform/sandbox.h"
#include "platform/ticks.h"
#include "support/text.h"

namespace {

// One picture of the thumbnail run, with the settings read when it was
// handed to a worker: the picture `name` in the open folder `pictures`, its
// files in the open folder `thumbnails` under the names `thumbnail` and
// those of `gallery`.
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
  std::string record;  // the JPEG comment: what made the thumbnail
  // The gallery style's preview and 2x thumbnail; previewSize 0 in the classic style.
  GalleryFiles gallery;
};

struct ThumbnailResult {
  bool written = false;
  formats::Reason reason;  // why there is no thumbnail
  // The format that read the picture when its bytes are not what its name says.
  const formats::Format* readAs = nullptr;
  std::string error;         // or what failed after loading
  int writeError = 0;        // a file could not be written: why (platform::NewFile::Error)
  bool outsideLink = false;  // the picture became a link that leads out of the tree
  formats::Image preview;
  std::uint32_t ownMs = 0;
};

// Loads, reduces and writes one thumbnail; runs on a worker. Touches nothing
// but the job, its own bitmap and the picture's files.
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
  try {
    platform::Folder linked;
    const std::string path = PicturePath(*job.pictures, job.name, job.tree, linked);
    if (path.empty()) {
      result.outsideLink = true;
    } else if (LoadPicture(path, bitmap, result.reason, &result.readAs)) {
      if (gallery) {
        WriteGalleryFiles(bitmap, job.gallery, *job.thumbnails, job.thumbnail, job.record,
                          job.width, job.keepRatio, job.quality);
      } else {
        if (bitmap.Width() > job.width) ResizeBitmap(bitmap, job.width, job.width, job.keepRatio);
        formats::ConvertToSrgb(bitmap.Pixels);  // per thumbnail pixel, once reduced
        if (bitmap.Video) formats::DrawPlayMark(bitmap.Pixels);
        WriteJpegIn(*job.thumbnails, job.thumbnail, bitmap.Pixels, job.quality, job.record);
      }
      result.written = true;
      if (job.preview) result.preview = std::move(bitmap.Pixels);
    }
  } catch (const WriteFailure& e) {
    result.writeError = e.error;
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  result.ownMs = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count());
  return result;
}

// A picture folder of the thumbnail run, held open, and its thumbnail
// folder, opened when it is needed; or why the thumbnails cannot be written
// there (said once, at the first picture that needs it).
struct ThumbnailFolder {
  std::string path;  // ending with "/"
  std::shared_ptr<const platform::Folder> pictures, thumbnails;
  platform::FileId tree;
  bool made = false;    // this run made the thumbnail folder
  int failureKey = 0;   // the text of the failure; 0 while there is none
  std::string failure;  // what follows the text
  bool failureShown = false;

  void Fail(int key, std::string subject) {
    failureKey = key;
    failure = std::move(subject);
  }
  // Why the thumbnail folder `sub` could not be opened or made, from the
  // error and what stands in its place.
  void FailThumbnails(const std::string& sub, int error) {
    switch (platform::KindOf(*pictures, sub)) {
      case platform::EntryKind::Link:
        Fail(kLinkedThumbnailFolderText, path + sub);
        break;
      case platform::EntryKind::Missing:  // it could not be made
        Fail(kCannotWriteThumbnailsText,
             MessageFolder(path) + ": " + platform::WriteErrorText(error));
        break;
      default:
        Fail(kCannotWriteThumbnailsText, path + sub + ": " + platform::WriteErrorText(error));
    }
  }
};

// Opens the picture folder `path` and its thumbnail folder `sub` when there
// is one. A picture folder gone or replaced, or a thumbnail folder that is a
// link, is a failure of the folder.
std::shared_ptr<ThumbnailFolder> OpenThumbnailFolder(const std::string& path,
                                                     const std::string& sub) {
  auto t = std::make_shared<ThumbnailFolder>();
  t->path = path;
  int error = 0;
  auto pictures = std::make_shared<platform::Folder>(OpenListedFolder(path, &error));
  if (!pictures->IsOpen()) {
    t->Fail(kCannotWriteThumbnailsText,
            MessageFolder(path) + ": " + platform::WriteErrorText(error));
    return t;
  }
  if (const ListedFolder* listed = FileList->FindFolder(path)) t->tree = listed->tree;
  t->pictures = std::move(pictures);
  auto thumbnails = std::make_shared<platform::Folder>(t->pictures->OpenSubfolder(sub, &error));
  if (thumbnails->IsOpen()) {
    t->thumbnails = std::move(thumbnails);
  } else if (error != ENOENT) {
    t->FailThumbnails(sub, error);
  }
  return t;
}

// Makes the thumbnail folder `sub` of `t` when there is none yet: only it,
// inside its picture folder held open. False when it cannot be written.
bool MakeThumbnailFolder(ThumbnailFolder& t, const std::string& sub) {
  if (t.thumbnails != nullptr) return true;
  if (t.failureKey != 0) return false;
  t.made = platform::KindOf(*t.pictures, sub) == platform::EntryKind::Missing;
  int error = 0;
  auto thumbnails = std::make_shared<platform::Folder>(t.pictures->MakeSubfolder(sub, &error));
  if (!thumbnails->IsOpen()) {
    t.made = false;
    t.FailThumbnails(sub, error);
    return false;
  }
  t.thumbnails = std::move(thumbnails);
  return true;
}

constexpr int kUnwalledPostScriptText = 11090;

// True when a picture of the list is of a format whose reader may start an
// outside program (Ghostscript for PostScript).
bool HoldsPostScript(TFileList& list) {
  for (int i = 0; i < list.Count(); ++i) {
    const formats::Format* format = formats::FindFormat(formats::LowerExtension(list[i]));
    if (format != nullptr && format->Can(formats::kStartsProgram)) return true;
  }
  return false;
}

// A list entry of the thumbnail run on its way through the workers, or the
// end of a picture folder (its thumbnail folder is cleaned once every
// picture before it is back).
struct PendingPicture {
  enum class Kind { ThumbnailFolder, Unwritable, Current, Made, FolderEnd } kind;
  int position = 0;  // among the run's pictures, from 1
  std::string picture;
  std::string thumbnail;  // its path
  std::shared_ptr<ThumbnailFolder> folder;
  bool statistics = false;
  Freshness freshness = Freshness::Missing;  // of the thumbnail before the run
  std::future<ThumbnailResult> result;
  std::set<std::string> kept;  // FolderEnd: the made names of its pictures
};

// Pictures in flight per worker: enough that a large picture at the head of
// the in-order take-back leaves no worker idle. Queued pictures hold only
// their paths and finished ones their thumbnail-sized result; each worker
// decodes one picture at a time, and Cancel drops those not yet started.
constexpr std::size_t kInFlightPerWorker = 8;

}  // namespace

std::string ThumbnailName(const std::string& prefix, const std::string& name,
                          std::string_view ending) {
  constexpr std::size_t kNameMax = 255;
  std::string full = prefix + name;
  if (full.size() + ending.size() <= kNameMax) return full + std::string(ending);
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : full) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char tail[18];
  std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
  std::size_t keep = kNameMax - ending.size() - (sizeof tail - 1);
  // Cut before a character, never inside one.
  while (keep > 0 && (static_cast<unsigned char>(full[keep]) & 0xC0) == 0x80) --keep;
  full.resize(keep);
  return full + tail + std::string(ending);
}

std::string ThumbnailPath(RunSettings& settings, const std::string& folder,
                          const std::string& name) {
  return folder + settings.ThumbnailFolder() + "/" +
         ThumbnailName(settings.ThumbnailPrefix(), name);
}

std::vector<std::string> MadeFileNames(RunSettings& settings, const std::string& name) {
  const std::string prefix = settings.ThumbnailPrefix();
  return {ThumbnailName(prefix, name), ThumbnailName(prefix, name, kThumbnail2xEnding),
          ThumbnailName(prefix, name, kPreviewEnding)};
}

void WriteJpegIn(const platform::Folder& folder, const std::string& name,
                 const formats::Image& image, int quality, const std::string& record) {
  platform::NewFile file;
  if (!file.Create(folder, name)) throw WriteFailure{file.Error()};
  std::string error;
  if (!formats::WriteJpeg(image, quality, file.Stream(), &error, record)) {
    if (std::ferror(file.Stream()) != 0) throw WriteFailure{errno != 0 ? errno : EIO};
    throw std::runtime_error(error);
  }
  if (!file.Publish()) throw WriteFailure{file.Error()};
}

void GenerateThumbnails(RunSettings& settings, RunReporter& shown, DryRun* dryRun) {
  EscapingReporter reporter(shown);
  std::map<std::string, int> leftOut;
  const int unreadable = CollectPictures(settings, reporter, false, &leftOut);
  reporter.StartStatistics();
  const int count = FileList->Count();
  // The files of thumbnail folders are in the list for their cleaning only:
  // the run's total is the pictures it makes thumbnails of.
  const int pictureCount = count - FileList->CountInFolderNamed(settings.ThumbnailFolder());
  RunDisplay display(reporter, pictureCount, unreadable, std::move(leftOut));
  // PostScript pictures are rendered by Ghostscript; without the kernel's
  // wall only its own -dSAFER guards them, and the run says so once.
  if (platform::FileSandbox::Abi() == 0 && HoldsPostScript(*FileList)) {
    reporter.NoticeLine(kUnwalledPostScriptText, "");
  }
  WorkerPool pool(settings.Workers());
  const std::size_t maxInFlight = kInFlightPerWorker * static_cast<std::size_t>(pool.Size());
  std::deque<PendingPicture> inFlight;
  std::uint32_t lastDone = platform::GetTickCount();
  // Cancel: the pictures handed out but not started are dropped, so the run
  // ends as a one-thread run stopped at the first of them would.
  bool cancelled = false;
  bool dropped = false;  // the take-back reached a dropped picture
  auto cancel = [&] {
    if (!cancelled) pool.DropQueued();
    cancelled = true;
  };

  // A picture dropped by Cancel leaves no thumbnail folder made for it.
  auto unmakeFolder = [&](const PendingPicture& p) {
    if (p.kind == PendingPicture::Kind::Made && p.folder->made) {
      p.folder->pictures->RemoveEmptySubfolder(settings.ThumbnailFolder());
    }
  };

  // Takes the oldest entry back, waiting for its worker, and shows it as a
  // one-thread run would have at this point.
  auto takeBack = [&] {
    PendingPicture p = std::move(inFlight.front());
    inFlight.pop_front();
    if (p.kind == PendingPicture::Kind::FolderEnd) {
      if (p.folder->pictures != nullptr) {
        RemoveStaleThumbnails(
            *p.folder->pictures, settings.ThumbnailFolder(), p.kept,
            [&](const std::string& name) { return MadeFileNames(settings, name); }, p.folder->made,
            reporter, display, dryRun != nullptr);
      }
      return;
    }
    const bool made = p.kind == PendingPicture::Kind::Made && dryRun == nullptr;
    ThumbnailResult r;
    if (made) {
      while (p.result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        reporter.ProcessEvents();
        if (reporter.AbortRequested()) cancel();
      }
      try {
        r = p.result.get();
      } catch (const std::future_error& e) {
        // Dropped by Cancel before a worker took it: neither it nor anything
        // handed out after it was made.
        if (e.code() != std::future_errc::broken_promise) throw;
        dropped = true;
        unmakeFolder(p);
        for (const PendingPicture& later : inFlight) unmakeFolder(later);
        return;
      }
    }
    if (p.kind == PendingPicture::Kind::ThumbnailFolder) return;
    ++display.counters.progress;
    ThumbnailFolder& where = *p.folder;
    // One line for a folder whose thumbnails cannot be written, not one per picture.
    auto folderFailed = [&](int key, const std::string& failure) {
      if (where.failureShown) return;
      where.failureShown = true;
      display.Error(key, failure);
    };
    if (p.kind == PendingPicture::Kind::Unwritable) {
      folderFailed(where.failureKey, where.failure);
    } else if (p.kind == PendingPicture::Kind::Made && dryRun != nullptr) {
      reporter.ActionLine(p.freshness == Freshness::Missing ? kWouldMakeText : kWouldRemakeText,
                          p.thumbnail);
    } else if (made) {
      const std::uint32_t now = platform::GetTickCount();
      if (r.readAs != nullptr) {
        const std::string name = NameOf(p.picture);
        const formats::Reason readAs{
            formats::why::kReadAs.key,
            {std::string(r.readAs->name), name.substr(std::min(name.rfind('.'), name.size()))}};
        reporter.ActionLine(formats::why::kReadByContent.key,
                            p.picture + " (" + formats::ReasonText(readAs, [&](int key) {
                              return settings.LanguageText(key);
                            }) + ")");
      }
      if (r.written) {
        reporter.ActionLine(11014, p.thumbnail);
        if (p.statistics) reporter.RecordTick(r.ownMs, now - lastDone);
        if (!r.preview.pixels.empty()) display.SetPreview(std::move(r.preview));
        ++display.counters.written;
        // Made of the part that could be read: a failure all the same.
        if (r.reason.Is(formats::why::kReadInPart)) {
          ++display.counters.cutShort;
          display.Error(kReadInPartText,
                        p.picture + " (" + formats::ReasonText(r.reason, [&](int key) {
                          return settings.LanguageText(key);
                        }) + ")");
        }
      } else if (r.outsideLink) {
        display.Error(kOutsideFileLinkText, p.picture);
      } else if (r.writeError != 0 && platform::IsFolderWriteError(r.writeError)) {
        folderFailed(kCannotWriteThumbnailsText, MessageFolder(FolderOf(p.thumbnail)) + ": " +
                                                     platform::WriteErrorText(r.writeError));
      } else if (r.writeError != 0) {
        display.Error(kCannotWriteThumbnailText,
                      p.thumbnail + ": " + platform::WriteErrorText(r.writeError));
      } else {
        std::string why = r.error;
        if (why.empty()) {
          why = formats::ReasonText(r.reason, [&](int key) { return settings.LanguageText(key); });
        }
        display.Error(11001, why.empty() ? p.picture : p.picture + " (" + why + ")");
      }
      lastDone = now;
    }
    display.counters.handled = p.position;
    if (p.position < pictureCount) {
      if (display.Refresh() && p.statistics) reporter.UpdateStatistics();
      reporter.ProcessEvents();
    }
  };

  std::string folder;
  bool thumbnailFolder = false;
  std::shared_ptr<ThumbnailFolder> openFolder;
  std::set<std::string> kept;            // the made names of this picture folder's pictures
  std::set<std::string> pictureFolders;  // every picture folder handled so far
  // Cleans the thumbnail folder of `where` when everything before this point
  // is back.
  auto cleanFolder = [&](std::shared_ptr<ThumbnailFolder> where, std::set<std::string> names) {
    PendingPicture end;
    end.kind = PendingPicture::Kind::FolderEnd;
    end.folder = std::move(where);
    end.kept = std::move(names);
    inFlight.push_back(std::move(end));
  };
  // Ends the picture folder being dispatched.
  auto endFolder = [&] {
    if (folder.empty() || thumbnailFolder) return;
    pictureFolders.insert(folder);
    cleanFolder(openFolder, std::move(kept));
    kept.clear();
  };
  // The folders chosen for the run, each ending with "/".
  std::vector<std::string> roots = settings.PictureFolders();
  for (std::string& root : roots) {
    if (root.empty() || root.back() != '/') root += '/';
  }
  // A thumbnail folder whose picture folder has no picture left in the list
  // (found when its thumbnails are collected too): its picture folder is
  // cleaned all the same, unless it lies outside the chosen folders.
  auto orphanedThumbnails = [&](const std::string& thumbnails, const std::string& sub) {
    const std::string parent = thumbnails.substr(0, thumbnails.size() - sub.size() - 1);
    const bool inside = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
      return parent.starts_with(root);
    });
    if (inside && !pictureFolders.contains(parent)) {
      pictureFolders.insert(parent);
      cleanFolder(OpenThumbnailFolder(parent, sub), {});
    }
  };
  bool stopped = false;
  int pictures = 0;  // handed out so far
  for (int pos = 0; pos < count; ++pos) {
    if (cancelled || reporter.AbortRequested()) {
      cancel();
      stopped = true;
      break;
    }
    PendingPicture p;
    p.picture = (*FileList)[pos];
    const std::string sub = settings.ThumbnailFolder();
    if (pos == 0 || FolderOf(p.picture) != folder) {
      endFolder();
      folder = FolderOf(p.picture);
      const std::int32_t n = CountOccurrences("/", folder);
      // A thumbnail folder: its files get no thumbnail of their own.
      thumbnailFolder = TextAfterNth("/", folder, n - 1) == sub + "/";
      if (thumbnailFolder) orphanedThumbnails(folder, sub);
      openFolder = thumbnailFolder ? nullptr : OpenThumbnailFolder(folder, sub);
    }
    p.folder = openFolder;
    if (thumbnailFolder) {
      p.kind = PendingPicture::Kind::ThumbnailFolder;
      inFlight.push_back(std::move(p));
      while (inFlight.size() > maxInFlight) takeBack();
      continue;
    }
    p.position = ++pictures;
    const std::string name = NameOf(p.picture);
    const std::string prefix = settings.ThumbnailPrefix();
    const std::string thumbnailName = ThumbnailName(prefix, name);
    p.thumbnail = folder + sub + "/" + thumbnailName;
    for (std::string& made : MadeFileNames(settings, name)) kept.insert(std::move(made));
    p.statistics = settings.Statistics();
    if (openFolder->failureKey != 0) {
      p.kind = PendingPicture::Kind::Unwritable;
      inFlight.push_back(std::move(p));
      while (inFlight.size() > maxInFlight) takeBack();
      continue;
    }
    ThumbnailJob job;
    job.pictures = openFolder->pictures;
    job.name = name;
    job.tree = openFolder->tree;
    job.thumbnail = thumbnailName;
    job.width = settings.ThumbnailWidth();
    job.keepRatio = settings.KeepRatio();
    job.quality = settings.JpegQuality();
    job.preview = settings.Preview();
    // The picture's stamp is taken before it is read: a change made while
    // it is read shows at the next run.
    const ThumbnailRecord record{
        "thumbnail", StampOf(openFolder->pictures->PathOf(name)).value_or(PictureStamp{}),
        ThumbnailFingerprint(job.width, job.keepRatio, job.quality)};
    job.record = RecordComment(record);
    std::optional<ThumbnailRecord> previewRecord;
    if (settings.GalleryStyle()) {
      previewRecord =
          ThumbnailRecord{"preview", record.picture, PreviewFingerprint(settings.PreviewSize())};
      job.gallery = {ThumbnailName(prefix, name, kPreviewEnding),
                     ThumbnailName(prefix, name, kThumbnail2xEnding), settings.PreviewSize(),
                     RecordComment(*previewRecord)};
    }
    // Update-only leaves a thumbnail made from this picture with these
    // settings (and its preview, in the gallery style); a dry run looks at
    // every thumbnail to tell making from making again.
    if ((settings.UpdateOnly() || dryRun != nullptr) && openFolder->thumbnails != nullptr) {
      const platform::Folder& thumbnails = *openFolder->thumbnails;
      p.freshness = CheckMadeFile(thumbnails.PathOf(thumbnailName), record);
      if (previewRecord && p.freshness == Freshness::Current) {
        p.freshness = CheckMadeFile(thumbnails.PathOf(job.gallery.preview), *previewRecord);
      }
    }
    if (settings.UpdateOnly() && p.freshness == Freshness::Current) {
      p.kind = PendingPicture::Kind::Current;
    } else if (dryRun != nullptr) {
      p.kind = PendingPicture::Kind::Made;
      dryRun->thumbnailsToMake.insert(p.thumbnail);
    } else if (!MakeThumbnailFolder(*openFolder, sub)) {
      // The thumbnail folder is made when the first thumbnail of the folder
      // is handed out; it could not be.
      p.kind = PendingPicture::Kind::Unwritable;
    } else {
      p.kind = PendingPicture::Kind::Made;
      job.thumbnails = openFolder->thumbnails;
      auto task = std::make_shared<std::packaged_task<ThumbnailResult()>>(
          [j = std::move(job)] { return MakeThumbnail(j); });
      p.result = task->get_future();
      pool.Run([task] { (*task)(); });
    }
    inFlight.push_back(std::move(p));
    while (inFlight.size() > maxInFlight && !cancelled) takeBack();
  }
  // A folder cut short by Cancel is not cleaned: the rest of its pictures
  // were not looked at.
  if (!stopped) endFolder();
  while (!inFlight.empty() && !dropped) takeBack();
  EndRun(reporter, display);
}
