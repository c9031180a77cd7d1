/*
 * Maps file extensions to rows of the picture-type table, loads a picture file into a work bitmap
 * and scales that bitmap. LoadPicture first checks the file on disk, then finds the type by the
 * lower-cased extension and hands the reading to formats::ReadFlattenedFile with the bitmap's
 * reduction settings. Only on success does the bitmap take the image. ResizeBitmap takes its
 * proportional height from RatioHeight and averages pixels through ResampleArea.
 */
#include "generation/Pictures.h"

#include <cmath>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "generation/formats/resample.h"
#include "generation/formats/video.h"

int FindSupportedFile(const std::string& extension) {
  const TSupportedFile* row = formats::FindPictureType(extension);
  // The pointer difference counts rows from the start of SupportedFiles, plus one, so the first
  // row gives 1.
  return row != nullptr ? static_cast<int>(row - SupportedFiles.data()) + 1 : -1;
}

bool IsInternalType(const std::string& extension) {
  const TSupportedFile* row = formats::FindPictureType(extension);
  return row != nullptr && row->Internal;
}

bool IsExternalType(const std::string& extension) {
  const TSupportedFile* row = formats::FindPictureType(extension);
  return row != nullptr && !row->Internal;
}

namespace {

// Why a file gives no picture before any reader looks at it; empty when the
// file is there with some bytes in it.
formats::Reason FileProblem(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw: a missing path, or one that is not a regular file,
  // gives the unreadable reason with the system's message.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {formats::why::kUnreadable.key, {ec.message()}};
  if (size == 0) return {formats::why::kEmpty.key, {}};
  return {};
}

}  // namespace

bool LoadPicture(const std::string& path, TWorkBitmap& bitmap, formats::Reason& reason,
                 const formats::Format** readAs) {
  // Cleared first, so every early return leaves it null.
  if (readAs != nullptr) *readAs = nullptr;
  reason = FileProblem(path);
  if (!reason.empty()) return false;
  const TSupportedFile* type = formats::FindPictureType(formats::LowerExtension(path));
  if (type == nullptr) {
    reason = {formats::why::kNoReader.key, {}};
    return false;
  }
  formats::Image image;
  const formats::Format* format = nullptr;
  bool read = false;
  // On bad_alloc `read` stays false, so the call returns false with the out-of-memory reason.
  try {
    read = formats::ReadFlattenedFile(*type->format, path, bitmap.ReduceToWidth, bitmap.KeepRatio,
                                      image, bitmap.ReduceToFit, &reason, &format);
  } catch (const std::bad_alloc&) {  // the file's bytes, before any reader
    reason = {formats::why::kOutOfMemory.key, {}};
  }
  // Stays null when the reader kept the extension's format, or when no format was chosen.
  if (readAs != nullptr && format != type->format) *readAs = format;
  if (!read) return false;
  bitmap.PixelFormat = 24;
  bitmap.Pixels = std::move(image);
  bitmap.Video = format != nullptr && formats::IsVideo(*format);
  return true;
}

int RatioHeight(int w, int h, int width) {
  // Example: 1600 × 1200 scaled to width 200 gives 200 / 1.333… = 150. Truncation drops fractions:
  // 1000 × 333 at width 100 gives 33.
  const double r = static_cast<double>(w) / static_cast<double>(h);
  return static_cast<int>(
      std::trunc(static_cast<long double>(width) / static_cast<long double>(r)));
}

void ResizeBitmap(TWorkBitmap& bitmap, int width, int height, bool keepRatio) {
  const int oldW = bitmap.Width();
  const int oldH = bitmap.Height();
  if (keepRatio) {
    if (oldH == 0) throw std::domain_error("Division by zero");
    height = RatioHeight(oldW, oldH, width);
  }
  // A very flat picture can truncate to height 0 (1000 × 1 at width 100 gives 0): the pixels are
  // emptied and no resampling is done.
  if (width <= 0 || height <= 0) {
    bitmap.Pixels = formats::Image();
    return;
  }
  formats::Image stretched;
  formats::ResampleArea(bitmap.Pixels, stretched, width, height);
  if (stretched.width != width) throw std::runtime_error("Cannot scale the picture");
  // The picture is drawn while the bitmap still has its old size: what lies
  // beyond the old width or height stays white.
  if (width > oldW || height > oldH) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = stretched.Row(y);
      for (int x = 0; x < width; ++x) {
        // Each pixel has three bytes, and all three are set to 255.
        if (x >= oldW || y >= oldH) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 255;
      }
    }
  }
  bitmap.Pixels = std::move(stretched);
}
