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
    {".jpg", true, "Joint Photographic Experts Group", 11803},
    {".jpeg", true, "Joint Photographic Experts Group", 11803},
    {".jpe", true, "Joint Photographic Experts Group", 11803},
    {".jfif", true, "Joint Photographic Experts Group", 11803},
    {".bmp", true, "Standard Windows Bitmap", 11804},
    {".rle", true, "Standard Windows Run-length Encoded Bitmap", 11805},
    {".dib", true, "Standard Windows Device Independent Bitmaps", 11806},
    {".emf", true, "Standard Windows Enhanced Meta-files", 11807},
    {".wmf", true, "Standard Windows Meta-files", 11808},
    {".gif", true, "CompuServe Graphics Interchange Format", 11809},
    {".png", true, "Portable Network Graphics", 11810},
    {".tif", true, "Tagged Image File Format", 11811},
    {".tiff", true, "Tagged Image File Format", 11811},
    {".fax", true, "Tagged Image File Format (fax)", 11812},
    {".eps", true, "Encapsulated PostScript images", 11813},
    {".tga", true, "Truevision Targa", 11814},
    {".vst", true, "Truevision", 11815},
    {".icb", true, "Truevision", 11815},
    {".vda", true, "Truevision", 11815},
    {".win", true, "Truevision", 11815},
    {".psd", true, "Photoshop", 11816},
    {".pdd", true, "Photoshop", 11816},
    {".psp", true, "Paint Shop Pro", 11817},
    {".cel", true, "Autodesk Animator", 11818},
    {".pic", true, "Autodesk Animator", 11818},
    {".pcd", true, "Kodak Photo-CD", 11819},
    {".pcx", true, "ZSoft PC Paintbrush", 11820},
    {".pcc", true, "ZSoft PC Paintbrush", 11820},
    {".scr", true, "Word 5.x screen capture", 11821},
    {".ppm", true, "Portable Pixmap", 11822},
    {".pgm", true, "Portable Graymap", 11823},
    {".pbm", true, "Portable Bitmap", 11824},
    {".cut", true, "Dr. Halo", 11825},
    {".pal", true, "Dr. Halo", 11825},
    {".bw", true, "SGI Black & White", 11826},
    {".rgb", true, "SGI True Color", 11827},
    {".rgba", true, "SGI True Color", 11827},
    {".sgi", true, "SGI True Color", 11827},
    {".rla", true, "Wavefront RLA", 11828},
    {".rpf", true, "Wavefront RLA", 11828},
    {".wpg", false, "WordPerfect Graphics (Bitmap)", 11829},
    {".art", false, "PFS First Publisher", 11830},
    {".hzr", false, "Slow Scan TV", 11831},
    {".cur", false, "Standard Windows Cursor", 11832},
    {".iff", false, "Interchange File Format (Amiga Electronic Arts Deluxe Paint)", 11833},
    {".lbm", false, "Interchange File Format (Amiga Electronic Arts Deluxe Paint)", 11833},
    {".gem", false, "GEM Raster (Digital Research)", 11834},
    {".img", false, "GEM Raster (Digital Research)", 11834},
    {".mac", false, "MacPaint", 11835},
    {".msp", false, "Microsoft Paint", 11836},
    {".pnm", false, "Portable Anymap", 11837},
    {".ras", false, "Sun Raster files", 11838},
    {".webp", true, "WebP", 11839},
    {".heic", true, "High Efficiency Image File Format", 11840},
    {".heif", true, "High Efficiency Image File Format", 11840},
    {".avif", true, "AV1 Image File Format", 11841},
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
