#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "generation/Gallery.h"
#include "generation/Generation.h"
#include "generation/ThumbnailRecord.h"
#include "generation/formats/colour.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/resample.h"
#include "generation/formats/video.h"

namespace {}  // namespace

std::string Thumbnail2xPath(RunSettings& settings, const std::string& folder,
                            const std::string& name) {
  return folder + settings.ThumbnailFolder() + "/" +
         ThumbnailName(settings.ThumbnailPrefix(), name, kThumbnail2xEnding);
}

std::string PreviewPath(RunSettings& settings, const std::string& folder, const std::string& name) {
  return folder + settings.ThumbnailFolder() + "/" +
         ThumbnailName(settings.ThumbnailPrefix(), name, kPreviewEnding);
}

std::string PreviewFingerprint(int previewSize) {
  return SettingsFingerprint("preview", {{"size", previewSize}, {"quality", kPreviewQuality}});
}

void FitPreview(int w, int h, int longSide, int& outW, int& outH) {
  outW = w;
  outH = h;
  if (w <= 0 || h <= 0 || longSide <= 0 || (w <= longSide && h <= longSide)) return;
  if (w >= h) {
    outW = longSide;
    outH = std::max(1, static_cast<int>((static_cast<long long>(h) * longSide + w / 2) / w));
  } else {
    outH = longSide;
    outW = std::max(1, static_cast<int>((static_cast<long long>(w) * longSide + h / 2) / h));
  }
}

void WriteGalleryFiles(TWorkBitmap& bitmap, const GalleryFiles& files,
                       const platform::Folder& thumbnails, const std::string& thumbnail,
                       const std::string& record, int width, bool keepRatio, int quality) {
  const int fullW = bitmap.Width();
  const int fullH = bitmap.Height();
  const bool video = bitmap.Video;
  int pw = 0, ph = 0;
  FitPreview(fullW, fullH, files.previewSize, pw, ph);
  // The reader may have decoded larger than the preview (a scale that covers
  // it, or the picture itself): one reduction to the preview, then the
  // colours converted once, at that size.
  formats::Image preview;
  // A preview smaller than the 2x thumbnail (a small preview size) leaves the
  // thumbnails to the decoded picture.
  formats::Image large;
  if (bitmap.Pixels.width != pw || bitmap.Pixels.height != ph) {
    formats::ResampleArea(bitmap.Pixels, preview, pw, ph);
    if (preview.width != pw) throw std::runtime_error("Cannot scale the picture");
    if (pw < std::min(2 * width, fullW)) {
      large = std::move(bitmap.Pixels);
      formats::ConvertToSrgb(large);
    }
  } else {
    preview = std::move(bitmap.Pixels);
  }
  formats::ConvertToSrgb(preview);
  WriteJpegIn(thumbnails, files.preview, preview, kPreviewQuality, files.record);

  // The thumbnails are reduced from the preview, with the picture's own size
  // deciding their height as in the classic thumbnail run.
  formats::Image& source = large.width > 0 ? large : preview;
  auto reduced = [&](int w, bool last) {
    TWorkBitmap t;
    t.Pixels = last ? std::move(source) : source;
    t.Pixels.fullWidth = fullW;
    t.Pixels.fullHeight = fullH;
    if (fullW > w) ResizeBitmap(t, w, w, keepRatio);
    t.Pixels.fullWidth = t.Pixels.fullHeight = 0;
    if (video) formats::DrawPlayMark(t.Pixels);  // not on the preview: the poster
    return t;
  };
  if (fullW > width) {
    WriteJpegIn(thumbnails, files.thumbnail2x, reduced(std::min(2 * width, fullW), false).Pixels,
                quality, record);
  } else {
    thumbnails.RemoveFile(files.thumbnail2x);
  }
  bitmap = reduced(width, true);
  WriteJpegIn(thumbnails, thumbnail, bitmap.Pixels, quality, record);
}
