// The gallery page style: a web preview and a 2x thumbnail beside each
// thumbnail, and HTML5 pages with albums and a viewer of our own.
#pragma once

#include <string>
#include <string_view>

#include "generation/Engine.h"
#include "generation/Pictures.h"
#include "generation/Rerun.h"
#include "platform/folder.h"

class EscapingReporter;

// The files the gallery adds in a picture's thumbnail folder, named from its
// thumbnail: "<thumbnail>.2x.jpg" is twice as wide, for sharp screens (made
// only when the picture is wider than the thumbnail), "<thumbnail>.web.jpg"
// the preview the pages link to. A picture's name ends in a picture type, so
// no picture's thumbnail is named like another's preview. These are their
// names' endings after the picture's name (see ThumbnailName).
inline constexpr std::string_view kThumbnail2xEnding = ".jpg.2x.jpg";
inline constexpr std::string_view kPreviewEnding = ".jpg.web.jpg";
std::string Thumbnail2xPath(RunSettings& settings, const std::string& folder,
                            const std::string& name);
std::string PreviewPath(RunSettings& settings, const std::string& folder, const std::string& name);

// The preview size of a w × h picture: its long side at most `longSide`, the
// ratio kept, never enlarged.
void FitPreview(int w, int h, int longSide, int& outW, int& outH);

// JPEG quality of the previews: they are looked at large.
inline constexpr int kPreviewQuality = 85;
// The settings fingerprint a preview's record holds.
std::string PreviewFingerprint(int previewSize);

// What one picture of a gallery thumbnail run writes: the names of its files
// in its thumbnail folder.
struct GalleryFiles {
  std::string preview;
  std::string thumbnail2x;
  int previewSize = 0;
  std::string record;  // the preview's JPEG comment: what made it
};

// Turns one decoded picture into its preview, its thumbnail and 2x thumbnail:
// reduced once to the preview, converted to sRGB there, and the thumbnails
// reduced from the preview. Writes the three files, the thumbnails with the
// comment `record` (a 2x thumbnail that is not needed any more is removed),
// and leaves the thumbnail in `bitmap`. The files are written in the open
// thumbnail folder `thumbnails`. Throws WriteFailure when a file cannot be
// written, std::runtime_error when a picture cannot be made.
void WriteGalleryFiles(TWorkBitmap& bitmap, const GalleryFiles& files,
                       const platform::Folder& thumbnails, const std::string& thumbnail,
                       const std::string& record, int width, bool keepRatio, int quality);

// The gallery page run (GenerateHtmlPages in the gallery style), reporting
// through the run's `reporter`. A dry run writes nothing and lists what it
// would write and remove.
RunResult GenerateGalleryPages(RunSettings& settings, EscapingReporter& reporter, DryRun* dryRun);

// The gallery's page names: index.html, index-2.html, ...
PageNaming GalleryPageNaming();
