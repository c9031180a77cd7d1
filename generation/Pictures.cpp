#include "generation/Pictures.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/resample.h"
#include "generation/formats/zentbox.h"
#include "platform/appdir.h"
#include "support/text.h"

const std::array<TSupportedFile, 56> SupportedFiles = {{
    {".jpg", true, "Joint Photographics Experts Group"},
    {".jpeg", true, "Joint Photographics Experts Group"},
    {".jpe", true, "Joint Photographics Experts Group"},
    {".jfif", true, "Joint Photographics Experts Group"},
    {".bmp", true, "Standard Windows Bitmap"},
    {".rle", true, "Standard Windows Run-length Encoded Bitmap"},
    {".dib", true, "Standard Windows Device Independent Bitmaps"},
    {".emf", true, "Standard Windows Enhanced Meta-files"},
    {".wmf", true, "Standard Windows Meta-files"},
    {".gif", true, "CompuServe Graphics Interchange Format"},
    {".png", true, "CompuServe Portable Network Graphics"},
    {".tif", true, "Tagged Image File Format"},
    {".tiff", true, "Tagged Image File Format (Macintosh)"},
    {".fax", true, "Tagged Image File Format (fax)"},
    {".eps", true, "Encapsulated Postscript images"},
    {".tga", true, "Truevision Targa"},
    {".vst", true, "Truevision"},
    {".icb", true, "Truevision"},
    {".vda", true, "Truevision"},
    {".win", true, "Truevision"},
    {".psd", true, "Photoshop"},
    {".pdd", true, "Photoshop"},
    {".psp", true, "Paint Shop Pro"},
    {".cel", true, "Autodesk"},
    {".pic", true, "Autodesk"},
    {".pcd", true, "Kodak Photo-CD"},
    {".pcx", true, "ZSoft PC Paintbrush"},
    {".pcc", true, "ZSoft PC Paintbrush"},
    {".scr", true, "Word 5.x screen capture"},
    {".ppm", true, "Portable Pixmapped"},
    {".pgm", true, "Portable Greymapped"},
    {".pbm", true, "Portable Bitmapped"},
    {".cut", true, "Dr. Halo"},
    {".pal", true, "Dr. Halo"},
    {".bw", true, "SGI Black & White"},
    {".rgb", true, "SGI True Color"},
    {".rgba", true, "SGI True Color"},
    {".sgi", true, "SGI True Color"},
    {".rla", true, "SGI Wavefront"},
    {".rpf", true, "SGI Wavefront"},
    {".wpg", false, "Word Perfect Graphics (Bitmap)"},
    {".art", false, "PFS First Publisher"},
    {".hzr", false, "Slow Scan TV"},
    {".cur", false, "Standard Windows Cursor"},
    {".iff", false, "Interchange File Format (Amiga Electronic Arts Deluxe Paint)"},
    {".lbm", false, "Interchange File Format (Amiga Electronic Arts Deluxe Paint)"},
    {".gem", false, "GEM Raster (Digital Research)"},
    {".img", false, "GEM Raster (Digital Research)"},
    {".mac", false, "Macintosh Paint"},
    {".msp", false, "Microsoft Paint"},
    {".pnm", false, "Portable Anymapped Graphics"},
    {".ras", false, "Sun Raster files"},
    {".webp", true, "WebP"},
    {".heic", true, "High Efficiency Image File Format"},
    {".heif", true, "High Efficiency Image File Format"},
    {".avif", true, "AV1 Image File Format"},
}};

int FindSupportedFile(const std::string& extension) {
  for (std::size_t i = 0; i < SupportedFiles.size(); ++i) {
    if (extension == SupportedFiles[i].Extension) return static_cast<int>(i) + 1;
  }
  return -1;
}

bool IsInternalType(const std::string& extension) {
  const int row = FindSupportedFile(extension);
  return row > 0 && SupportedFiles[row - 1].Internal;
}

bool IsExternalType(const std::string& extension) {
  const int row = FindSupportedFile(extension);
  return row > 0 && !SupportedFiles[row - 1].Internal;
}

namespace {

// Reads the file with `format` into the bitmap as a 24-bit picture.
bool DecodeInto(const formats::Format& format, const std::string& path,
                const std::vector<std::uint8_t>& bytes, TWorkBitmap& bitmap,
                formats::Reason* reason) {
  formats::Source src;
  src.path = path;
  src.data = bytes;
  src.reduceToWidth = bitmap.ReduceToWidth;
  src.keepRatio = bitmap.KeepRatio;
  src.reduceToFit = bitmap.ReduceToFit;
  src.reason = reason;
  formats::Image image;
  if (!formats::ReadFlattened(format, src, image)) return false;
  bitmap.PixelFormat = 24;
  bitmap.Pixels = std::move(image);
  return true;
}

bool ReadInto(const formats::Format& format, const std::string& path, TWorkBitmap& bitmap,
              formats::Reason* reason) {
  formats::Image image;
  if (!formats::ReadFlattenedFile(format, path, bitmap.ReduceToWidth, bitmap.KeepRatio, image,
                                  bitmap.ReduceToFit, reason)) {
    return false;
  }
  bitmap.PixelFormat = 24;
  bitmap.Pixels = std::move(image);
  return true;
}

// Why a file gives no picture before any reader looks at it; empty when the
// file is there with some bytes in it.
formats::Reason FileProblem(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {formats::why::kUnreadable.key, {ec.message()}};
  if (size == 0) return {formats::why::kEmpty.key, {}};
  return {};
}

}  // namespace

bool LoadJpegPicture(const std::string& path, TWorkBitmap& bitmap, formats::Reason* reason) {
  static const formats::Format kJpeg{"JPEG", {}, formats::ReadJpeg, formats::Kind::Internal};
  return ReadInto(kJpeg, path, bitmap, reason);
}

bool LoadGifPicture(const std::string& path, TWorkBitmap& bitmap, formats::Reason* reason) {
  static const formats::Format kGif{"GIF", {}, formats::ReadGif, formats::Kind::Internal};
  return ReadInto(kGif, path, bitmap, reason);
}

bool LoadGenericPicture(const std::string& path, TWorkBitmap& bitmap, formats::Reason* reason) {
  const formats::Format* format =
      formats::FindFormat(formats::LowerExtension(path), formats::Kind::Internal);
  return format != nullptr && ReadInto(*format, path, bitmap, reason);
}

void LoadBitmapFile(const std::string& path, TWorkBitmap& bitmap, formats::Reason* reason) {
  static const formats::Format kBmp{"BMP", {}, formats::ReadBmp, formats::Kind::Internal};
  std::vector<std::uint8_t> bytes;
  if (!formats::LoadFileBytes(path, bytes)) {
    if (reason != nullptr) *reason = {formats::why::kUnreadable.key, {std::strerror(errno)}};
    throw std::runtime_error("Bitmap image is not valid");
  }
  if (!DecodeInto(kBmp, path, bytes, bitmap, reason)) {
    throw std::runtime_error("Bitmap image is not valid");
  }
  // The pixel format is the one stored in the file's header.
  if (bytes.size() >= 30) {
    const int bits = bytes[28] | (bytes[29] << 8);
    bitmap.PixelFormat = bits <= 8 ? 8 : bits == 32 ? 32 : 24;
  }
}

std::string ExternalTempPath() { return TempDirectory() + platform::ExecutableName() + ".TMP"; }

bool LoadExternalPicture(const std::string& path, TWorkBitmap& bitmap, formats::Reason* reason) {
  // A control that cannot be created is reported by LoadPicture.
  std::unique_ptr<platform::TZentbox> box = platform::TZentbox::Create();
  // The control hands the decoded picture over directly: no temporary
  // JPEG, so no full-size encode and no shared temporary path.
  box->SetFileName(path);
  formats::Image image;
  if (!box->ReadPicture(bitmap.ReduceToWidth, bitmap.KeepRatio, image, bitmap.ReduceToFit,
                        reason)) {
    return false;
  }
  bitmap.PixelFormat = 24;
  bitmap.Pixels = std::move(image);
  return true;
}

bool LoadPicture(const std::string& path, TWorkBitmap& bitmap, formats::Reason& reason) {
  reason = FileProblem(path);
  if (!reason.empty()) return false;
  try {
    const std::string ext = formats::LowerExtension(path);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") {
      return LoadJpegPicture(path, bitmap, &reason);
    } else if (ext == ".gif") {
      return LoadGifPicture(path, bitmap, &reason);
    } else if (ext == ".bmp") {
      LoadBitmapFile(path, bitmap, &reason);
      return true;
    } else if (IsInternalType(ext)) {
      return LoadGenericPicture(path, bitmap, &reason);
    } else if (IsExternalType(ext)) {
      return LoadExternalPicture(path, bitmap, &reason);
    }
    reason = {formats::why::kNoReader.key, {}};
    return false;
  } catch (const std::exception&) {
    // A Windows bitmap that cannot be read, or no imaging control.
    if (reason.empty()) reason = {formats::why::kNoImagingControl.key, {}};
    return false;
  }
}

int RatioHeight(int w, int h, int width) {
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
        if (x >= oldW || y >= oldH) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 255;
      }
    }
  }
  bitmap.Pixels = std::move(stretched);
}
