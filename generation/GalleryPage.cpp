// The gallery page run: for each picture folder (and each folder above one,
// up to the start folder) index.html, index-2.html, ... in HTML5, with the
// folder's albums, its pictures linked to their previews, and beside them the
// style sheet and script of the gallery.
#include <algorithm>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "generation/ClassicPage.h"
#include "generation/Collection.h"
#include "generation/Gallery.h"
#include "generation/GalleryAssets.h"
#include "generation/Generation.h"
#include "generation/Rerun.h"
#include "generation/RunDisplay.h"
#include "generation/WorkerPool.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/metadata.h"
#include "generation/formats/video.h"
#include "platform/dirsearch.h"
#include "support/text.h"

namespace {

// Language keys of the words the gallery pages show.
enum GalleryText {
  kLanguageCode = 11300,
  kAlbums = 11301,
  kOnePicture = 11302,
  kPictures = 11303,
  kOriginal = 11304,
  kClose = 11305,
  kPathBack = 11306,
  kPrevious = 11060,
  kNext = 11061,
  kPage = 11062,
  kDownloadVideo = 11880,
};

// A name in a link: LinkText's rules, and spaces and commas encoded too, so
// that the link also holds in a srcset list.
std::string Href(const std::string& name) {
  std::string out;
  for (char c : LinkText(name)) {
    if (c == ' ') {
      out += "%20";
    } else if (c == ',') {
      out += "%2C";
    } else {
      out += c;
    }
  }
  return out;
}

// A text as the content of an element or attribute, with control characters
// and bytes that are not UTF-8 shown escaped (a name, a caption from the file).
std::string Html(const std::string& text) { return AttributeText(EscapeForDisplay(text)); }

std::string WithSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/";
}

// The last component of a folder path ending with "/".
std::string FolderName(const std::string& folder) {
  const std::string f = folder.substr(0, folder.size() - 1);
  return f.substr(f.rfind('/') + 1);
}

// The shown date of an ISO date: "2023-07-14 10:11".
std::string ShownDate(const std::string& iso) {
  std::string d = iso.substr(0, 16);
  if (d.size() > 10) d[10] = ' ';
  return d;
}

// A folder that gets gallery pages: one with pictures, or one above such a
// folder within its start folder.
struct GalleryFolder {
  std::string path;  // ending with "/"
  std::string root;  // its start folder, ending with "/"
  int first = 0;     // its pictures in the run's list
  int count = 0;
  int total = 0;  // pictures in its tree
  std::vector<std::size_t> albums;
};

// One picture as its page shows it.
struct GalleryPicture {
  std::string name;
  std::string thumbnail;  // full path
  bool exists = false;    // the thumbnail is there
  bool readable = false;  // its size could be read
  int width = 0, height = 0;
  bool has2x = false;
  bool hasPreview = false;
  formats::PictureInfo info;
  bool video = false;
  formats::VideoInfo videoInfo;
};

// The folders of the run in the order their pages are written: each start
// folder's tree depth first, a folder before its albums, in the list's order.
std::vector<GalleryFolder> PlanFolders(RunSettings& settings, PictureList& list) {
  std::vector<std::string> roots;
  for (const std::string& r : settings.PictureFolders()) roots.push_back(WithSlash(r));
  std::vector<GalleryFolder> folders;
  std::map<std::string, std::size_t> index;
  auto add = [&](const std::string& path, const std::string& root) -> std::size_t {
    if (auto it = index.find(path); it != index.end()) return it->second;
    std::size_t parent = SIZE_MAX;
    if (path != root && path.size() > root.size()) {
      const std::string up = path.substr(0, path.rfind('/', path.size() - 2) + 1);
      parent = index.count(up) ? index[up] : SIZE_MAX;
    }
    GalleryFolder f;
    f.path = path;
    f.root = root;
    folders.push_back(f);
    index[path] = folders.size() - 1;
    if (parent != SIZE_MAX) folders[parent].albums.push_back(folders.size() - 1);
    return folders.size() - 1;
  };
  const int count = list.Count();
  for (int pos = 0; pos < count;) {
    const std::string folder = FolderOf(list[pos]);
    int end = pos;
    while (end < count && FolderOf(list[end]) == folder) ++end;
    // Its start folder: the longest one it lies in.
    std::string root = folder;
    std::size_t best = 0;
    for (const std::string& r : roots) {
      if (folder.compare(0, r.size(), r) == 0 && r.size() > best) {
        best = r.size();
        root = r;
      }
    }
    // The folders from the start folder down to this one.
    std::vector<std::string> chain;
    for (std::string p = folder; p.size() >= root.size();
         p = p.substr(0, p.rfind('/', p.size() - 2) + 1)) {
      chain.push_back(p);
      if (p == root || p.size() <= 1) break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      folders[add(*it, root)].total += end - pos;
    }
    GalleryFolder& f = folders[add(folder, root)];
    f.first = pos;
    f.count = end - pos;
    pos = end;
  }
  // Depth first from each start folder.
  std::vector<GalleryFolder> ordered;
  ordered.reserve(folders.size());
  std::vector<std::size_t> newIndex(folders.size());
  std::vector<std::size_t> stack;
  for (std::size_t i = folders.size(); i-- > 0;) {
    const bool top = folders[i].path == folders[i].root ||
                     !index.count(folders[i].path.substr(
                         0, folders[i].path.rfind('/', folders[i].path.size() - 2) + 1));
    if (top) stack.push_back(i);
  }
  std::vector<std::size_t> order;
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    order.push_back(i);
    for (auto it = folders[i].albums.rbegin(); it != folders[i].albums.rend(); ++it) {
      stack.push_back(*it);
    }
  }
  for (std::size_t k = 0; k < order.size(); ++k) newIndex[order[k]] = k;
  for (std::size_t i : order) {
    GalleryFolder f = folders[i];
    for (std::size_t& a : f.albums) a = newIndex[a];
    ordered.push_back(std::move(f));
  }
  return ordered;
}

// A folder the pages are written in, and its thumbnail folder, held open.
struct OpenGalleryFolder {
  platform::Folder pages;
  int openError = 0;  // why `pages` could not be opened
  platform::Folder thumbnails;
  platform::FileId tree;  // the start folder it lies in
  bool failureShown = false;
};

// The names of one picture's files in its thumbnail folder.
struct PictureFileNames {
  std::string thumbnail, thumbnail2x, preview;
};

// The 2x thumbnails and previews of a thumbnail folder, from one listing
// rather than a look at each name; `listed` is false when the folder could
// not be listed, and each name is then looked at.
struct MadeFiles {
  bool listed = false;
  std::unordered_set<std::string> names;

  bool Has(const platform::Folder& folder, const std::string& name) const {
    return listed ? names.contains(name)
                  : platform::KindOf(folder, name) == platform::EntryKind::File;
  }
};

MadeFiles ListMadeFiles(const platform::Folder& thumbnails) {
  MadeFiles made;
  std::vector<platform::FolderEntry> entries;
  made.listed = platform::ListFolder(thumbnails, entries);
  for (platform::FolderEntry& e : entries) {
    if (e.kind == platform::EntryKind::File &&
        (e.name.ends_with(kThumbnail2xEnding) || e.name.ends_with(kPreviewEnding))) {
      made.names.insert(std::move(e.name));
    }
  }
  return made;
}

// An open file as the readers read it.
formats::NextBytes Bytes(platform::ReadFile& file) {
  return [&file](std::uint8_t* into, std::size_t count) { return file.Read(into, count); };
}

// Reads what the page shows of one picture; runs on a worker, so it is given
// every name and asks no setting. Each file is opened once, inside its open
// folder, and nothing is read through a link that leads out of the tree.
void PlanPicture(GalleryPicture& p, const OpenGalleryFolder& folder, const MadeFiles& made,
                 const PictureFileNames& names) {
  platform::ReadFile thumbnail = folder.thumbnails.OpenFile(names.thumbnail);
  if (thumbnail.IsOpen()) {
    p.exists = true;
    p.readable = formats::ReadJpegSize(Bytes(thumbnail), p.width, p.height);
  } else {
    // A link there is no thumbnail of ours: it is said, not read.
    const platform::EntryKind kind = platform::KindOf(folder.thumbnails, names.thumbnail);
    p.exists = kind == platform::EntryKind::File || kind == platform::EntryKind::Link;
  }
  if (!p.readable) return;
  p.has2x = made.Has(folder.thumbnails, names.thumbnail2x);
  p.hasPreview = made.Has(folder.thumbnails, names.preview);
  // A file named as a video that holds one; another (a photo named .mp4)
  // is shown as the picture its thumbnail was made of.
  const formats::Format* format = formats::FindFormat(formats::LowerExtension(p.name));
  const bool videoNamed = format != nullptr && formats::IsVideo(*format);
  if (!videoNamed) {
    platform::ReadFile picture = folder.pages.OpenFile(p.name);
    if (picture.IsOpen()) {
      formats::ReadPictureInfo(picture.Size(), Bytes(picture), p.info);
      return;
    }
  }
  // A video is read by its path; so is a picture that is a link, when it
  // leads to a file inside the tree.
  platform::Folder linked;
  const std::string picture = PicturePath(folder.pages, p.name, folder.tree, linked);
  if (picture.empty()) return;
  if (videoNamed && formats::ReadVideoInfoFile(picture, p.videoInfo)) {
    p.video = true;
    p.info.taken = p.videoInfo.taken;
  } else {
    formats::ReadPictureInfoFile(picture, p.info);
  }
}

// The pictures of a folder, read by the workers a slice at a time and kept
// in the list's order.
std::vector<GalleryPicture> PlanPictures(RunSettings& settings, PictureList& list, WorkerPool& pool,
                                         const GalleryFolder& folder,
                                         const OpenGalleryFolder& open) {
  const std::size_t n = static_cast<std::size_t>(folder.count);
  std::vector<GalleryPicture> pictures(n);
  std::vector<PictureFileNames> names(n);
  const std::string prefix = settings.ThumbnailPrefix();
  for (std::size_t i = 0; i < n; ++i) {
    GalleryPicture& p = pictures[i];
    p.name = NameOf(list[folder.first + static_cast<int>(i)]);
    p.thumbnail = ThumbnailPath(settings, folder.path, p.name);
    names[i] = {ThumbnailName(prefix, p.name), ThumbnailName(prefix, p.name, kThumbnail2xEnding),
                ThumbnailName(prefix, p.name, kPreviewEnding)};
  }
  if (!open.thumbnails.IsOpen()) return pictures;
  const MadeFiles made = ListMadeFiles(open.thumbnails);
  constexpr std::size_t kSlice = 32;
  std::vector<std::future<void>> done;
  for (std::size_t start = 0; start < n; start += kSlice) {
    auto task = std::make_shared<std::packaged_task<void()>>([&, start] {
      for (std::size_t i = start; i < std::min(n, start + kSlice); ++i) {
        PlanPicture(pictures[i], open, made, names[i]);
      }
    });
    done.push_back(task->get_future());
    pool.Run([task] { (*task)(); });
  }
  for (auto& d : done) d.get();
  return pictures;
}

// What a page needs beyond its own pictures.
struct PageContext {
  RunSettings* settings = nullptr;
  PictureList* list = nullptr;
  const std::vector<GalleryFolder>* folders = nullptr;
  std::size_t folder = 0;
  int pageCount = 1;
  int pageIndex = 0;  // from 0
  bool customColours = false;
};

std::string PageFileName(int index) {
  return index == 0 ? "index.html" : "index-" + std::to_string(index + 1) + ".html";
}

std::string Counted(RunSettings& o, int n) {
  if (n == 1) return o.LanguageText(kOnePicture);
  std::string text = o.LanguageText(kPictures);
  const std::size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

// The thumbnail of an album: its first picture's whose thumbnail is there,
// looking into its own albums when it has none. Empty when there is none.
std::string AlbumCover(RunSettings& settings, PictureList& list,
                       const std::vector<GalleryFolder>& folders, std::size_t i, int& width,
                       int& height) {
  const GalleryFolder& f = folders[i];
  for (int k = 0; k < f.count; ++k) {
    const std::string name = NameOf(list[f.first + k]);
    const std::string t = ThumbnailPath(settings, f.path, name);
    if (formats::ReadJpegSize(t, width, height)) return t;
  }
  for (std::size_t a : f.albums) {
    std::string t = AlbumCover(settings, list, folders, a, width, height);
    if (!t.empty()) return t;
  }
  return {};
}

// A path below `folder` as a link from its page: each component encoded.
std::string RelativeLink(const std::string& folder, const std::string& path) {
  std::string rest = path.substr(folder.size());
  std::string out;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    out += Href(rest.substr(start, slash - start));
    if (slash < rest.size()) out += "/";
    start = slash + 1;
  }
  return out;
}

std::string PageText(const PageContext& c, const std::vector<const GalleryPicture*>& pictures) {
  RunSettings& o = *c.settings;
  const std::vector<GalleryFolder>& folders = *c.folders;
  const GalleryFolder& folder = folders[c.folder];
  const bool isRoot = folder.path == folder.root;
  const std::string title = o.PageTitle();
  const std::string heading = isRoot && !title.empty() ? title : FolderName(folder.path);
  std::string h;
  h += "<!DOCTYPE html>\n";
  const std::string lang = o.LanguageText(kLanguageCode);
  h += "<html" + (lang.empty() ? std::string() : " lang=\"" + Html(lang) + "\"") + ">\n";
  h += "<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"generator\" content=\"Galvora " + Html(o.Version()) + "\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  std::string fullTitle = title;
  if (!isRoot || title.empty()) {
    fullTitle = title.empty() ? heading : title + " \xE2\x80\x93 " + heading;
  }
  if (c.pageCount > 1) fullTitle += " (" + std::to_string(c.pageIndex + 1) + ")";
  h += "<title>" + Html(fullTitle) + "</title>\n";
  const char* const metas[] = {"keywords", "description", "category", "author", "copyright"};
  const std::array<std::string, 5> contents = o.MetaContents();
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (!contents[i].empty()) {
      h += std::string("<meta name=\"") + metas[i] + "\" content=\"" + Html(contents[i]) + "\">\n";
    }
  }
  h += "<link rel=\"stylesheet\" href=\"" + std::string(kGalleryStyleName) + "\">\n";
  if (c.customColours) {
    h += "<style>:root{--bg:" + ColorToHtml(static_cast<std::int32_t>(o.BackgroundColor())) +
         ";--fg:" + ColorToHtml(static_cast<std::int32_t>(o.TextColor())) + "}</style>\n";
  }
  h += "</head>\n";
  h += "<body style=\"--thumb:" + std::to_string(std::max(1, o.ThumbnailWidth())) + "px\"";
  h += " data-close=\"" + Html(o.LanguageText(kClose)) + "\" data-previous=\"" +
       Html(o.LanguageText(kPrevious)) + "\" data-next=\"" + Html(o.LanguageText(kNext)) +
       "\" data-original=\"" + Html(o.LanguageText(kOriginal)) + "\" data-video-download=\"" +
       Html(o.LanguageText(kDownloadVideo)) + "\">\n";
  for (const std::string& line : o.HeaderLines()) h += line + "\n";

  // The path back to the start folder.
  h += "<header>\n";
  if (!isRoot) {
    h += "<nav class=\"path\" aria-label=\"" + Html(o.LanguageText(kPathBack)) + "\">";
    const std::string below = folder.path.substr(folder.root.size());
    const int depth = static_cast<int>(std::count(below.begin(), below.end(), '/'));
    std::string up;
    for (int i = 0; i < depth; ++i) up += "../";
    h += "<a href=\"" + up + "index.html\">" +
         Html(title.empty() ? FolderName(folder.root) : title) + "</a>";
    std::string walked = folder.root;
    std::size_t start = 0;
    for (int i = 0; i < depth - 1; ++i) {
      const std::size_t slash = below.find('/', start);
      const std::string part = below.substr(start, slash - start);
      up.erase(0, 3);
      h += " <span aria-hidden=\"true\">\xE2\x80\xBA</span> <a href=\"" + up + "index.html\">" +
           Html(part) + "</a>";
      start = slash + 1;
    }
    h += " <span aria-hidden=\"true\">\xE2\x80\xBA</span> <span aria-current=\"page\">" +
         Html(FolderName(folder.path)) + "</span></nav>\n";
  }
  h += "<h1>" + Html(heading) + "</h1>\n</header>\n<main>\n";

  // The albums, on the first page.
  if (c.pageIndex == 0 && !folder.albums.empty()) {
    h += "<section class=\"albums\">\n<h2>" + Html(o.LanguageText(kAlbums)) + "</h2>\n";
    h += "<ul class=\"grid\">\n";
    for (std::size_t a : folder.albums) {
      const GalleryFolder& album = folders[a];
      int w = 0, hgt = 0;
      const std::string cover = AlbumCover(o, *c.list, folders, a, w, hgt);
      h += "<li><a class=\"album\" href=\"" + RelativeLink(folder.path, album.path) +
           "index.html\">";
      if (!cover.empty()) {
        h += "<img src=\"" + RelativeLink(folder.path, cover) + "\" width=\"" + std::to_string(w) +
             "\" height=\"" + std::to_string(hgt) + "\" loading=\"lazy\" alt=\"\">";
      }
      h += "<span class=\"name\">" + Html(FolderName(album.path)) +
           "</span> <span class=\"count\">" + Html(Counted(o, album.total)) + "</span></a></li>\n";
    }
    h += "</ul>\n</section>\n";
  }

  // The pictures.
  if (!pictures.empty()) {
    const std::string sub = Href(o.ThumbnailFolder()) + "/";
    h += "<ul class=\"grid pictures\">\n";
    for (const GalleryPicture* p : pictures) {
      const std::string prefix = o.ThumbnailPrefix();
      const std::string thumb = sub + Href(prefix + p->name + ".jpg");
      const std::string preview = sub + Href(prefix + p->name + ".jpg.web.jpg");
      // A video's thumbnail links to the video; the viewer plays it, or shows
      // its poster and a link to download it when the browser cannot.
      const std::string target = p->hasPreview && !p->video ? preview : Href(p->name);
      const std::string alt = p->info.caption.empty() ? p->name : p->info.caption;
      h += "<li><figure><a class=\"thumb\" href=\"" + target + "\" data-name=\"" + Html(p->name) +
           "\"";
      if (!p->info.caption.empty()) h += " data-caption=\"" + Html(p->info.caption) + "\"";
      if (!p->info.taken.empty()) {
        h += " data-date=\"" + Html(ShownDate(p->info.taken)) + "\"";
      }
      if (p->video) {
        h += " data-kind=\"video\" data-poster=\"" + (p->hasPreview ? preview : thumb) + "\"";
        if (!p->videoInfo.mediaType.empty()) {
          h += " data-type=\"" + Html(p->videoInfo.mediaType) + "\"";
        }
      }
      if (o.LinkOriginals() || p->video) h += " data-download=\"" + Href(p->name) + "\"";
      h += ">";
      const bool timed = p->video && p->videoInfo.seconds > 0;
      if (timed) h += "<span class=\"frame\">";
      h += "<img src=\"" + thumb + "\"";
      if (p->has2x) {
        h +=
            " srcset=\"" + thumb + " 1x, " + sub + Href(prefix + p->name + ".jpg.2x.jpg") + " 2x\"";
      }
      h += " width=\"" + std::to_string(p->width) + "\" height=\"" + std::to_string(p->height) +
           "\" loading=\"lazy\" alt=\"" + Html(alt) + "\">";
      if (timed) {
        h += "<span class=\"duration\">" + formats::DurationText(p->videoInfo.seconds) +
             "</span></span>";
      }
      h += "</a>";
      if (!p->info.caption.empty() || !p->info.taken.empty() || o.LinkOriginals()) {
        h += "<figcaption>";
        if (!p->info.caption.empty()) {
          h += "<span class=\"caption\">" + Html(p->info.caption) + "</span> ";
        }
        if (!p->info.taken.empty()) {
          h += "<time datetime=\"" + Html(p->info.taken) + "\">" + Html(ShownDate(p->info.taken)) +
               "</time> ";
        }
        if (o.LinkOriginals()) {
          h += "<a class=\"original\" href=\"" + Href(p->name) + "\" download>" +
               Html(o.LanguageText(kOriginal)) + "</a>";
        }
        h += "</figcaption>";
      }
      h += "</figure></li>\n";
    }
    h += "</ul>\n";
  }

  // The other pages of the folder.
  if (c.pageCount > 1) {
    h += "<nav class=\"pages\">";
    if (c.pageIndex > 0) {
      h += "<a rel=\"prev\" href=\"" + PageFileName(c.pageIndex - 1) + "\">" +
           Html(o.LanguageText(kPrevious)) + "</a> | ";
    }
    h += Html(o.LanguageText(kPage));
    for (int i = 0; i < c.pageCount; ++i) {
      const std::string n = std::to_string(i + 1);
      h += i == c.pageIndex ? " <strong aria-current=\"page\">" + n + "</strong>"
                            : " <a href=\"" + PageFileName(i) + "\">" + n + "</a>";
    }
    if (c.pageIndex + 1 < c.pageCount) {
      h += " | <a rel=\"next\" href=\"" + PageFileName(c.pageIndex + 1) + "\">" +
           Html(o.LanguageText(kNext)) + "</a>";
    }
    h += "</nav>\n";
  }
  h += "</main>\n";
  for (const std::string& line : o.FooterLines()) h += line + "\n";
  h += "<script src=\"" + std::string(kGalleryScriptName) + "\"></script>\n";
  h += "</body>\n</html>\n";
  return h;
}

// Writes the file `name` of the run in `folder` unless it holds these bytes
// already, and says so in the log (in a dry run: what it would do). True when
// it was written. A folder where nothing can be written is said once.
bool WriteRunFile(OpenGalleryFolder& folder, const std::string& name, const std::string& text,
                  RunReporter& reporter, RunDisplay& display, DryRun* dryRun) {
  const std::string path = folder.pages.Path() + name;
  int error = folder.openError;
  const FileWrite result = folder.pages.IsOpen() ? WriteFileIfChanged(folder.pages, name, text,
                                                                      dryRun != nullptr, &error)
                                                 : FileWrite::Failed;
  if (result == FileWrite::Failed) {
    if (folder.pages.IsOpen() && !platform::IsFolderWriteError(error)) {
      display.Error(kCannotWritePageText, path + ": " + platform::WriteErrorText(error));
    } else if (!folder.failureShown) {
      folder.failureShown = true;
      display.Error(kCannotWritePagesText,
                    MessageFolder(folder.pages.Path()) + ": " + platform::WriteErrorText(error));
    }
  } else if (result != FileWrite::Unchanged) {
    if (dryRun != nullptr) {
      reporter.ActionLine(result == FileWrite::Created ? kWouldMakeText : kWouldRemakeText, path);
    } else {
      reporter.ActionLine(11014, path);
      return true;
    }
  }
  return false;
}

// The style sheet and script beside a folder's pages, written when missing
// or different.
void WriteAssets(OpenGalleryFolder& folder, RunReporter& reporter, RunDisplay& display,
                 DryRun* dryRun) {
  WriteRunFile(folder, kGalleryStyleName, GalleryStyleSheet(), reporter, display, dryRun);
  WriteRunFile(folder, kGalleryScriptName, GalleryScript(), reporter, display, dryRun);
}

// The pictures a folder's pages show, in the order chosen.
std::vector<const GalleryPicture*> ShownPictures(RunSettings& settings,
                                                 const std::vector<GalleryPicture>& planned) {
  std::vector<const GalleryPicture*> shown;
  for (const GalleryPicture& p : planned) {
    if (p.readable && p.width <= settings.MaxThumbnailWidth()) shown.push_back(&p);
  }
  if (settings.SortByDate()) {
    // Pictures with a date first, by date; the others after them; the list's
    // order within equal dates.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const GalleryPicture* a, const GalleryPicture* b) {
                       if (a->info.taken.empty() != b->info.taken.empty()) {
                         return b->info.taken.empty();
                       }
                       return a->info.taken < b->info.taken;
                     });
  }
  return shown;
}

}  // namespace

PageNaming GalleryPageNaming() {
  PageNaming naming;
  naming.name = PageFileName;
  naming.index = [](std::string_view name) -> std::optional<int> {
    if (name == "index.html") return 0;
    if (!name.starts_with("index-") || !name.ends_with(".html")) return std::nullopt;
    const std::string_view digits = name.substr(6, name.size() - 11);
    if (digits.empty() || digits.size() > 6 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const int number = std::stoi(std::string(digits));
    return number >= 2 ? std::optional<int>(number - 1) : std::nullopt;
  };
  return naming;
}

RunResult GenerateGalleryPages(RunSettings& settings, EscapingReporter& reporter, DryRun* dryRun) {
  PictureList list;
  std::map<std::string, int> leftOut;
  const int unreadable = CollectPictures(settings, reporter, true, list, &leftOut);
  const int count = list.Count();
  RunDisplay display(reporter, count, unreadable, std::move(leftOut));
  const std::vector<GalleryFolder> folders = PlanFolders(settings, list);
  WorkerPool pool(settings.Workers());
  // The page colours replace the system's light or dark ones once changed
  // from the black and white every install starts with.
  const bool customColours = settings.BackgroundColor() != 0 || settings.TextColor() != 0xFFFFFF;
  int handled = 0;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (reporter.AbortRequested()) break;
    const GalleryFolder& folder = folders[i];
    OpenGalleryFolder open;
    open.pages = OpenListedFolder(list, folder.path, &open.openError);
    if (const ListedFolder* listed = list.FindFolder(folder.path)) open.tree = listed->tree;
    open.thumbnails = open.pages.OpenSubfolder(settings.ThumbnailFolder());
    if (!open.thumbnails.IsOpen() &&
        platform::KindOf(open.pages, settings.ThumbnailFolder()) == platform::EntryKind::Link) {
      display.Error(kLinkedThumbnailFolderText, folder.path + settings.ThumbnailFolder());
    }
    const std::vector<GalleryPicture> planned = PlanPictures(settings, list, pool, folder, open);
    for (const GalleryPicture& p : planned) {
      if (p.exists && !p.readable) display.Error(11001, p.thumbnail);
      if (p.info.located) ++display.counters.located;
    }
    const std::vector<const GalleryPicture*> shown = ShownPictures(settings, planned);
    const int perPage = settings.PicturesPerPage();
    const int pages =
        perPage > 0 && !shown.empty()
            ? static_cast<int>((shown.size() + static_cast<std::size_t>(perPage) - 1) /
                               static_cast<std::size_t>(perPage))
            : 1;
    WriteAssets(open, reporter, display, dryRun);
    for (int page = 0; page < pages; ++page) {
      const std::size_t from = perPage > 0 ? static_cast<std::size_t>(page * perPage) : 0;
      const std::size_t to = perPage > 0
                                 ? std::min(shown.size(), from + static_cast<std::size_t>(perPage))
                                 : shown.size();
      PageContext c{&settings, &list, &folders, i, pages, page, customColours};
      const std::string path = folder.path + PageFileName(page);
      if (WriteRunFile(open, PageFileName(page),
                       PageText(c, {shown.begin() + static_cast<long>(from),
                                    shown.begin() + static_cast<long>(to)}),
                       reporter, display, dryRun)) {
        ++display.counters.written;
      }
      if (display.firstPage.empty()) display.firstPage = path;
    }
    if (open.pages.IsOpen()) {
      RemoveStalePages(open.pages, GalleryPageNaming(), pages, reporter, display,
                       dryRun != nullptr);
    }
    handled += folder.count;
    display.counters.handled = handled;
    display.counters.progress = handled;
    display.Refresh();
  }
  return EndRun(reporter, display);
}
