#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "generation/formats/formats.h"
#include "generation/formats/resample.h"

namespace formats {

const std::vector<Format>& Registry() {
  static const std::vector<Format> kFormats = {
      {"JPEG", {".jfif"}, ReadJpeg, Kind::Internal},
      {"Windows bitmap", {".rle", ".dib"}, ReadBmp, Kind::Internal},
      {"Enhanced metafile", {".emf"}, ReadEmf, Kind::Internal},
      {"Windows metafile", {".wmf"}, ReadWmf, Kind::Internal},
      {"PNG", {".png"}, ReadPng, Kind::Internal},
      {"TIFF", {".tif", ".tiff", ".fax"}, ReadTiff, Kind::Internal},
      {"Encapsulated PostScript", {".eps"}, ReadEps, Kind::Internal},
      {"Targa", {".tga", ".vst", ".icb", ".vda", ".win"}, ReadTga, Kind::Internal},
      {"Photoshop", {".psd", ".pdd"}, ReadPsd, Kind::Internal},
      {"Paint Shop Pro", {".psp"}, ReadPsp, Kind::Internal},
      {"Autodesk Animator", {".cel", ".pic"}, ReadCel, Kind::Internal},
      {"Kodak Photo-CD", {".pcd"}, ReadPcd, Kind::Internal},
      {"PC Paintbrush", {".pcx", ".pcc", ".scr"}, ReadPcx, Kind::Internal},
      {"Netpbm", {".ppm", ".pgm", ".pbm"}, ReadNetpbm, Kind::Internal},
      {"Dr. Halo", {".cut"}, ReadCut, Kind::Internal},
      {"Dr. Halo palette", {".pal"}, ReadHaloPalette, Kind::Internal},
      {"SGI", {".bw", ".rgb", ".rgba", ".sgi"}, ReadSgi, Kind::Internal},
      {"Wavefront RLA", {".rla", ".rpf"}, ReadRla, Kind::Internal},
      {"WordPerfect Graphics", {".wpg"}, ReadWpg, Kind::External},
      {"PFS First Publisher", {".art"}, ReadArt, Kind::External},
      {"Slow Scan TV", {".hzr"}, ReadHzr, Kind::External},
      {"Windows cursor", {".cur"}, ReadCur, Kind::External},
      {"Amiga IFF", {".iff", ".lbm"}, ReadIlbm, Kind::External},
      {"GEM raster", {".gem", ".img"}, ReadGem, Kind::External},
      {"MacPaint", {".mac"}, ReadMacPaint, Kind::External},
      {"Microsoft Paint", {".msp"}, ReadMsp, Kind::External},
      {"Netpbm", {".pnm"}, ReadNetpbm, Kind::External},
      {"Sun raster", {".ras"}, ReadSunRaster, Kind::External},
      {"WebP", {".webp"}, ReadWebp, Kind::Internal},
      {"HEIF", {".heic", ".heif"}, ReadHeif, Kind::Internal},
      {"AVIF", {".avif"}, ReadHeif, Kind::Internal},
  };
  return kFormats;
}

const Format* FindFormat(std::string_view extension, Kind kind) {
  for (const Format& f : Registry()) {
    if (f.kind != kind) continue;
    if (std::find(f.extensions.begin(), f.extensions.end(), extension) != f.extensions.end()) {
      return &f;
    }
  }
  return nullptr;
}

bool ReadFlattened(const Format& format, const Source& src, Image& out) {
  Image img;
  ClearFailure();
  bool read = false;
  try {
    read = format.read(src, img);
  } catch (const std::bad_alloc&) {
    read = Fail(src, why::kOutOfMemory);
  } catch (...) {
    read = Fail(src, why::kDamaged);
  }
  if (src.reason != nullptr) {
    if (!read && src.reason->empty()) *src.reason = TakeNotedFailure();
    // A picture read whole carries no reason, whatever a reader noted while
    // trying a variant that did not fit.
    if (read && !src.reason->Is(why::kReadInPart)) *src.reason = Reason{};
  }
  if (!read || img.width <= 0 || img.height <= 0 ||
      img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * img.channels ||
      (img.channels != 3 && img.channels != 4)) {
    return Fail(src, why::kDamaged);
  }
  if (img.channels == 4) {
    // Composite over white, in place: RGBA → RGB.
    const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
    CompositeOverWhite(img.pixels.data(), n, img.pixels.data());
    img.pixels.resize(n * 3);
    img.pixels.shrink_to_fit();
    img.channels = 3;
  }
  out = std::move(img);
  return true;
}

int TargetWidth(const Source& src, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  std::int64_t target = std::max(src.reduceToWidth, 0);
  const std::int64_t fit = src.reduceToFit;
  if (fit > 0 && (w > fit || h > fit)) {
    // Wide enough that the height, as the thumbnail scaler truncates it, still covers `fit`.
    target = std::max(target, w >= h ? fit : (fit * w + h - 1) / h);
  } else if (fit > 0) {
    target = std::max<std::int64_t>(target, w);
  }
  return target > 0 && target < w ? static_cast<int>(target) : 0;
}

int ReductionFactor(const Source& src, int w, int h) {
  const int target = TargetWidth(src, w, h);
  if (target <= 0) return 1;
  const std::int64_t tw = target;
  // The height the thumbnail scaler will ask for, or more.
  const std::int64_t th = src.keepRatio ? (tw * h + w - 1) / w : tw;
  for (int k : {8, 4, 2}) {
    if ((w + k - 1) / k >= tw && (h + k - 1) / k >= th) return k;
  }
  return 1;
}

bool ReadFlattenedFile(const Format& format, const std::string& path, int reduceToWidth,
                       bool keepRatio, Image& out, int reduceToFit, Reason* reason) {
  Source src;
  src.path = path;
  src.reduceToWidth = reduceToWidth;
  src.keepRatio = keepRatio;
  src.reduceToFit = reduceToFit;
  src.reason = reason;
  if (format.read == ReadJpeg || format.read == ReadPng || format.read == ReadTiff) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(OpenPictureFile(path), std::fclose);
    if (!f) return Fail(src, why::kUnreadable, std::strerror(errno));
    src.file = f.get();
    return ReadFlattened(format, src, out);
  }
  std::vector<std::uint8_t> bytes;
  if (!LoadFileBytes(path, bytes)) {
    if (errno == EFBIG) return Fail(src, why::kTooLargeWhole, kMaxWholeFileBytes >> 20);
    return Fail(src, why::kUnreadable, std::strerror(errno));
  }
  src.data = bytes;
  return ReadFlattened(format, src, out);
}

std::string LowerExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

std::FILE* OpenPictureFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  // A regular file never blocks; ordinary reads from here on.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}

bool LoadFileBytes(const std::string& path, std::vector<std::uint8_t>& out) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(OpenPictureFile(path), std::fclose);
  if (!f) return false;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(f.get());
  if (size > static_cast<long>(kMaxWholeFileBytes)) {
    errno = EFBIG;
    NoteFailure("too large to be read whole");
    return false;
  }
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
  out.resize(static_cast<std::size_t>(size));
  return size == 0 || std::fread(out.data(), 1, out.size(), f.get()) == out.size();
}

}  // namespace formats
