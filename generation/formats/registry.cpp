// The table of picture types, the formats it names with the signatures that
// tell them by their first bytes, and reading a picture file with its reader.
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

namespace {

using Head = std::span<const std::uint8_t>;

// Tests whether the bytes of `magic` sit in the head starting at offset `at`. A head too short to
// hold them fails the test instead of reading past its end. Each char is compared as an unsigned
// byte, so high bytes in a magic string match the file's bytes.
bool Begins(Head head, std::size_t at, std::string_view magic) {
  return head.size() >= at + magic.size() &&
         std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}
// Little-endian read with no bounds check: every caller first makes sure the head reaches `at +
// 1`. For example, bytes 0x34 0x12 give 0x1234.
std::uint32_t U16le(Head h, std::size_t at) { return h[at] | (h[at + 1] << 8); }
// Joins two little-endian halves, so bytes 01 00 00 00 give 1. The caller must have checked that
// the head reaches `at + 3`.
std::uint32_t U32le(Head h, std::size_t at) { return U16le(h, at) | (U16le(h, at + 2) << 16); }

// ---- Signatures: what the first bytes of each format's files look like ----

bool IsJpeg(Head h) { return Begins(h, 0, "\xFF\xD8\xFF"); }
bool IsPng(Head h) { return Begins(h, 0, "\x89PNG\r\n\x1A\n"); }
bool IsGif(Head h) { return Begins(h, 0, "GIF87a") || Begins(h, 0, "GIF89a"); }
// Both byte orders are accepted. The explicit length of 4 keeps the embedded NUL byte in each
// magic, which a plain literal would end at.
bool IsTiff(Head h) {
  return Begins(h, 0, std::string_view("II*\0", 4)) || Begins(h, 0, std::string_view("MM\0*", 4));
}
// A RIFF container whose form type at offset 8 names the format.
bool IsWebp(Head h) { return Begins(h, 0, "RIFF") && Begins(h, 8, "WEBP"); }
// An ISO base media file whose brands (major or compatible) include one of `brands`.
bool HasBrand(Head h, std::initializer_list<std::string_view> brands) {
  // Sixteen bytes cover the box size, "ftyp", the major brand and the minor version that follows
  // it.
  if (h.size() < 16 || !Begins(h, 4, "ftyp")) return false;
  // The box size is big-endian in bytes 0 to 3. It is clamped to the head so the brand scan never
  // leaves the bytes read. A declared size under 12 finds no brand at all.
  const std::size_t box = std::min<std::size_t>(
      h.size(), (std::uint32_t{h[0]} << 24) | (h[1] << 16) | (h[2] << 8) | h[3]);
  // The scan visits offsets 8, 16, 20, 24 and so on. It checks the major brand, then skips the
  // 4-byte minor version at 12 and walks the compatible brands.
  for (std::size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
    for (std::string_view brand : brands) {
      if (Begins(h, at, brand)) return true;
    }
  }
  return false;
}
// An AVIF file passes IsHeif as well. Its earlier place in kAllFormats is what gets it reported as
// AVIF.
bool IsAvif(Head h) { return HasBrand(h, {"avif", "avis"}); }
// HEIF holds AVIF too: one reader reads both.
bool IsHeif(Head h) {
  return HasBrand(h,
                  {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"});
}
// A video: an ISO base media or QuickTime file that is no HEIF or AVIF
// picture (an ftyp box, or an older QuickTime file's first atom), Matroska
// and WebM (the EBML magic), or AVI.
bool IsVideo(Head h) {
  // Any ftyp file without a HEIF or AVIF brand counts as video, so this test has to come before
  // the QuickTime atom names.
  if (Begins(h, 4, "ftyp")) return !IsHeif(h);
  // Older QuickTime files have no ftyp box. Their first atom's four-character type follows a
  // 4-byte size, so it is checked at offset 4.
  for (std::string_view atom : {"moov", "mdat", "wide", "free", "skip", "pnot"}) {
    if (Begins(h, 4, atom)) return true;
  }
  return Begins(h, 0, "\x1A\x45\xDF\xA3") || (Begins(h, 0, "RIFF") && Begins(h, 8, "AVI "));
}
// Eighteen bytes are needed to read the 32-bit value at offset 14.
bool IsBmp(Head h) {
  if (!Begins(h, 0, "BM") || h.size() < 18) return false;
  // Only seven exact values of this field are accepted. This cuts down on false matches for the
  // short two-byte "BM" magic.
  const std::uint32_t info = U32le(h, 14);
  return info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 ||
         info == 124;
}
bool IsPsd(Head h) { return Begins(h, 0, std::string_view("8BPS\0\x01", 6)); }
bool IsPsp(Head h) { return Begins(h, 0, "Paint Shop Pro Image File\n\x1A"); }
bool IsSunRaster(Head h) { return Begins(h, 0, "\x59\xA6\x6A\x95"); }
bool IsPcd(Head h) { return Begins(h, 0x800, "PCD_IPI"); }
bool IsWpg(Head h) { return Begins(h, 0, "\xFFWPC"); }
bool IsMsp(Head h) { return Begins(h, 0, "DanM") || Begins(h, 0, "LinS"); }
bool IsIlbm(Head h) {
  return Begins(h, 0, "FORM") && (Begins(h, 8, "ILBM") || Begins(h, 8, "PBM "));
}
// The first 32-bit value must be 1 and " EMF" must sit at offset 40, so at least 44 bytes are
// required.
bool IsEmf(Head h) { return h.size() >= 44 && U32le(h, 0) == 1 && Begins(h, 40, " EMF"); }
bool IsWmf(Head h) { return Begins(h, 0, "\xD7\xCD\xC6\x9A"); }
// This is either the four-byte magic, or a text header whose first line carries an EPSF version.
bool IsEps(Head h) {
  if (Begins(h, 0, "\xC5\xD0\xD3\xC6")) return true;
  if (!Begins(h, 0, "%!PS-Adobe-")) return false;
  // Only the first 80 bytes are examined. When they hold no '\n', find returns npos and substr
  // keeps all 80 bytes as the "first line". A line ended by '\r' alone therefore runs on.
  const std::string_view text(reinterpret_cast<const char*>(h.data()),
                              std::min<std::size_t>(h.size(), 80));
  return text.substr(0, text.find('\n')).find(" EPSF-") != std::string_view::npos;
}
bool IsSgi(Head h) {
  // Besides the two-byte magic, bytes 2 to 5 must each fall in a narrow range, which keeps random
  // data from matching.
  return Begins(h, 0, "\x01\xDA") && h.size() >= 6 && h[2] <= 1 && (h[3] == 1 || h[3] == 2) &&
         h[4] == 0 && h[5] >= 1 && h[5] <= 3;
}
// Animator's own picture (depth 8, uncompressed), or a one-frame FLC.
bool IsCel(Head h) {
  // The first form also needs bytes 10 and 11 to be 8 and 0. The second form checks only the two
  // bytes at offset 4.
  return (Begins(h, 0, "\x19\x91") && h.size() >= 12 && h[10] == 8 && h[11] == 0) ||
         Begins(h, 4, "\x12\xAF");
}
// A 'P', a digit from 1 to 7 and one whitespace byte. Three bytes is a weak signature, which is
// why Netpbm sits near the end of kAllFormats.
bool IsNetpbm(Head h) {
  return h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7' &&
         (h[2] == ' ' || h[2] == '\n' || h[2] == '\r' || h[2] == '\t');
}
// A cursor or icon directory of a few entries whose first image lies after it.
bool IsCur(Head h) {
  // The two header fields must be 0 and 1 or 2, and the file must be at least 22 bytes: a 6-byte
  // header plus one 16-byte entry.
  if (h.size() < 22 || U16le(h, 0) != 0 || (U16le(h, 2) != 1 && U16le(h, 2) != 2)) return false;
  const std::uint32_t count = U16le(h, 4);
  // The first image's data offset must lie past the whole directory: 6 + 16 per entry. With count
  // 1 that is 22, with count 3 it is 54. An offset inside the directory rejects the file.
  return count >= 1 && count <= 64 && h[9] == 0 && U32le(h, 18) >= 6 + 16 * count;
}
// ZSoft PC Paintbrush, or its Word screen-capture variant.
bool IsPcx(Head h) {
  // Four header bytes are checked: the first byte, the version byte, a value of 1 at byte 2 and a
  // per-pixel count of 1, 2, 4 or 8.
  return h.size() >= 4 && (h[0] == 0x0A || h[0] == 0xCD) &&
         (h[1] == 0 || (h[1] >= 2 && h[1] <= 5)) && h[2] == 1 &&
         (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8);
}

// ---- The formats ----

constexpr unsigned kPhotoReader = kDecodesReduced | kTurnsUpright | kCarriesProfile;

// kReadsFile hands the reader the open FILE, while formats without it get the whole file in
// memory; see ReadFlattenedFile. Each Format is a name, a reader, capability flags and a signature
// test.
const Format kJpeg{"JPEG", ReadJpeg, kReadsFile | kPhotoReader, IsJpeg};
const Format kPng{"PNG", ReadPng, kReadsFile | kPhotoReader, IsPng};
const Format kTiff{"TIFF", ReadTiff, kReadsFile | kPhotoReader, IsTiff};
const Format kGif{"GIF", ReadGif, 0, IsGif};
const Format kWebp{"WebP", ReadWebp, kPhotoReader, IsWebp};
// AVIF and HEIF share ReadHeif and differ only in the brands their signature test accepts.
const Format kAvif{"AVIF", ReadHeif, kPhotoReader, IsAvif};
const Format kHeif{"HEIF", ReadHeif, kPhotoReader, IsHeif};
const Format kVideo{"Video", ReadVideo, kReadsFile | kDecodesReduced | kTurnsUpright, IsVideo};
const Format kBmp{"BMP", ReadBmp, kDecodesReduced, IsBmp};
const Format kEmf{"EMF", ReadEmf, kDecodesReduced | kDrawsText, IsEmf};
const Format kWmf{"WMF", ReadWmf, kDecodesReduced | kDrawsText, IsWmf};
// A PostScript picture's preview may be a metafile.
const Format kEps{"EPS", ReadEps, kStartsProgram | kDrawsText, IsEps};
const Format kPsd{"Photoshop", ReadPsd, kCarriesProfile, IsPsd};
const Format kPsp{"Paint Shop Pro", ReadPsp, 0, IsPsp};
const Format kPcd{"Photo CD", ReadPcd, kTurnsUpright, IsPcd};
const Format kSunRaster{"Sun raster", ReadSunRaster, 0, IsSunRaster};
const Format kWpg{"WordPerfect Graphics", ReadWpg, 0, IsWpg};
const Format kMsp{"Microsoft Paint", ReadMsp, 0, IsMsp};
const Format kIlbm{"Amiga IFF", ReadIlbm, 0, IsIlbm};
const Format kSgi{"SGI", ReadSgi, 0, IsSgi};
const Format kCel{"Autodesk Animator", ReadCel, 0, IsCel};
const Format kNetpbm{"Netpbm", ReadNetpbm, 0, IsNetpbm};
const Format kCur{"Windows cursor", ReadCur, 0, IsCur};
const Format kPcx{"PC Paintbrush", ReadPcx, 0, IsPcx};
// No clear signature: read only by their extension.
const Format kTga{"Targa", ReadTga};
const Format kCut{"Dr. Halo", ReadCut};
const Format kHaloPalette{"Dr. Halo palette", ReadHaloPalette};
const Format kRla{"Wavefront RLA", ReadRla};
const Format kArt{"PFS First Publisher", ReadArt};
const Format kHzr{"Slow Scan TV", ReadHzr};
const Format kGem{"GEM raster", ReadGem};
const Format kMacPaint{"MacPaint", ReadMacPaint};

// FormatOfContent returns the first entry whose signature matches, so order decides ties. Long,
// specific magics come first; short tests like Netpbm, cursor and PCX come last, where they can no
// longer shadow the rest. AVIF precedes HEIF so AVIF files keep their own name.
constexpr const Format* kAllFormats[] = {
    // The strongest signatures first.
    &kPng, &kJpeg, &kGif, &kWebp, &kAvif, &kHeif, &kVideo, &kTiff, &kPsd, &kPsp, &kSunRaster, &kPcd,
    &kWpg, &kMsp, &kIlbm, &kEmf, &kWmf, &kEps, &kBmp, &kSgi, &kCel, &kNetpbm, &kCur, &kPcx,
    // Without a signature.
    &kTga, &kCut, &kHaloPalette, &kRla, &kArt, &kHzr, &kGem, &kMacPaint};

constexpr bool kInternal = true;
constexpr bool kExternal = false;

// Extensions are lowercase with their leading dot, to match what LowerExtension returns. Several
// extensions may share one format and one number. FindPictureType takes the first entry that
// matches.
constexpr PictureType kTypes[] = {
    {".jpg", kInternal, "Joint Photographic Experts Group", &kJpeg, 11803},
    {".jpeg", kInternal, "Joint Photographic Experts Group", &kJpeg, 11803},
    {".jpe", kInternal, "Joint Photographic Experts Group", &kJpeg, 11803},
    {".jfif", kInternal, "Joint Photographic Experts Group", &kJpeg, 11803},
    {".bmp", kInternal, "Standard Windows Bitmap", &kBmp, 11804},
    {".rle", kInternal, "Standard Windows Run-length Encoded Bitmap", &kBmp, 11805},
    {".dib", kInternal, "Standard Windows Device Independent Bitmaps", &kBmp, 11806},
    {".emf", kInternal, "Standard Windows Enhanced Meta-files", &kEmf, 11807},
    {".wmf", kInternal, "Standard Windows Meta-files", &kWmf, 11808},
    {".gif", kInternal, "CompuServe Graphics Interchange Format", &kGif, 11809},
    {".png", kInternal, "Portable Network Graphics", &kPng, 11810},
    {".tif", kInternal, "Tagged Image File Format", &kTiff, 11811},
    {".tiff", kInternal, "Tagged Image File Format", &kTiff, 11811},
    {".fax", kInternal, "Tagged Image File Format (fax)", &kTiff, 11812},
    {".eps", kInternal, "Encapsulated PostScript images", &kEps, 11813},
    {".tga", kInternal, "Truevision Targa", &kTga, 11814},
    {".vst", kInternal, "Truevision", &kTga, 11815},
    {".icb", kInternal, "Truevision", &kTga, 11815},
    {".vda", kInternal, "Truevision", &kTga, 11815},
    {".win", kInternal, "Truevision", &kTga, 11815},
    {".psd", kInternal, "Photoshop", &kPsd, 11816},
    {".pdd", kInternal, "Photoshop", &kPsd, 11816},
    {".psp", kInternal, "Paint Shop Pro", &kPsp, 11817},
    {".cel", kInternal, "Autodesk Animator", &kCel, 11818},
    {".pic", kInternal, "Autodesk Animator", &kCel, 11818},
    {".pcd", kInternal, "Kodak Photo-CD", &kPcd, 11819},
    {".pcx", kInternal, "ZSoft PC Paintbrush", &kPcx, 11820},
    {".pcc", kInternal, "ZSoft PC Paintbrush", &kPcx, 11820},
    {".scr", kInternal, "Word 5.x screen capture", &kPcx, 11821},
    {".ppm", kInternal, "Portable Pixmap", &kNetpbm, 11822},
    {".pgm", kInternal, "Portable Graymap", &kNetpbm, 11823},
    {".pbm", kInternal, "Portable Bitmap", &kNetpbm, 11824},
    {".cut", kInternal, "Dr. Halo", &kCut, 11825},
    {".pal", kInternal, "Dr. Halo", &kHaloPalette, 11825},
    {".bw", kInternal, "SGI Black & White", &kSgi, 11826},
    {".rgb", kInternal, "SGI True Color", &kSgi, 11827},
    {".rgba", kInternal, "SGI True Color", &kSgi, 11827},
    {".sgi", kInternal, "SGI True Color", &kSgi, 11827},
    {".rla", kInternal, "Wavefront RLA", &kRla, 11828},
    {".rpf", kInternal, "Wavefront RLA", &kRla, 11828},
    {".wpg", kExternal, "WordPerfect Graphics (Bitmap)", &kWpg, 11829},
    {".art", kExternal, "PFS First Publisher", &kArt, 11830},
    {".hzr", kExternal, "Slow Scan TV", &kHzr, 11831},
    {".cur", kExternal, "Standard Windows Cursor", &kCur, 11832},
    {".iff", kExternal, "Interchange File Format (Amiga Electronic Arts Deluxe Paint)", &kIlbm,
     11833},
    {".lbm", kExternal, "Interchange File Format (Amiga Electronic Arts Deluxe Paint)", &kIlbm,
     11833},
    {".gem", kExternal, "GEM Raster (Digital Research)", &kGem, 11834},
    {".img", kExternal, "GEM Raster (Digital Research)", &kGem, 11834},
    {".mac", kExternal, "MacPaint", &kMacPaint, 11835},
    {".msp", kExternal, "Microsoft Paint", &kMsp, 11836},
    {".pnm", kExternal, "Portable Anymap", &kNetpbm, 11837},
    {".ras", kExternal, "Sun Raster files", &kSunRaster, 11838},
    {".webp", kInternal, "WebP", &kWebp, 11839},
    {".heic", kInternal, "High Efficiency Image File Format", &kHeif, 11840},
    {".heif", kInternal, "High Efficiency Image File Format", &kHeif, 11840},
    {".avif", kInternal, "AV1 Image File Format", &kAvif, 11841},
    {".mp4", kInternal, "MPEG-4 video", &kVideo, 11842},
    {".mov", kInternal, "QuickTime video", &kVideo, 11843},
    {".m4v", kInternal, "MPEG-4 video (iTunes)", &kVideo, 11844},
    {".3gp", kInternal, "3GPP mobile phone video", &kVideo, 11845},
    {".webm", kInternal, "WebM video", &kVideo, 11846},
    {".mkv", kInternal, "Matroska video", &kVideo, 11847},
    {".avi", kInternal, "Audio Video Interleave", &kVideo, 11848},
};

}  // namespace

const std::span<const PictureType> kPictureTypes{kTypes};
const std::span<const Format* const> kFormats{kAllFormats};

// A linear, case-sensitive comparison, so callers pass the output of LowerExtension. It returns
// nullptr for an unknown extension, including the empty string LowerExtension gives for a path
// without an extension.
const PictureType* FindPictureType(std::string_view extension) {
  for (const PictureType& type : kPictureTypes) {
    if (extension == type.Extension) return &type;
  }
  return nullptr;
}

const Format* FindFormat(std::string_view extension) {
  const PictureType* type = FindPictureType(extension);
  return type != nullptr ? type->format : nullptr;
}

// The format named by the extension wins whenever its own signature matches. Otherwise the first
// format in kFormats whose signature matches is used. For example, a ".jpg" file starting with the
// PNG signature is read as PNG. When nothing matches, the named format is kept, so signature-less
// types like Targa are still read.
const Format& FormatOfContent(const Format& named, std::span<const std::uint8_t> head) {
  if (named.Holds(head)) return named;
  for (const Format* format : kFormats) {
    if (format->Holds(head)) return *format;
  }
  return named;
}

// Runs the reader and turns any exception into a failure reason. It then checks the result and
// flattens alpha, so callers only ever receive RGB pixels.
bool ReadFlattened(const Format& format, const Source& src, Image& out) {
  Image img;
  // Clears any failure noted by an earlier read, so TakeNotedFailure below reports only this
  // reader's note.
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
    // A failed read that set no reason of its own takes the reason the reader noted.
    if (!read && src.reason->empty()) *src.reason = TakeNotedFailure();
    // A picture read whole carries no reason, whatever a reader noted while
    // trying a variant that did not fit.
    if (read && !src.reason->Is(why::kReadInPart)) *src.reason = Reason{};
  }
  // A reader that reports success with a bad size, a pixel count that disagrees with width ×
  // height × channels, or a channel count other than 3 or 4 is treated as damaged.
  if (!read || img.width <= 0 || img.height <= 0 ||
      img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * img.channels ||
      (img.channels != 3 && img.channels != 4)) {
    return Fail(src, why::kDamaged);
  }
  if (img.channels == 4) {
    // Composite over white, in place: RGBA → RGB.
    const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
    // In-place compositing works because pixel i is written to bytes 3i to 3i+2, which lie on
    // bytes already read. Pixel i's colour and alpha bytes start at 4i.
    CompositeOverWhite(img.pixels.data(), n, img.pixels.data());
    // Dropping the alpha bytes shortens the buffer to 3 bytes per pixel. shrink_to_fit then asks
    // to release the freed capacity.
    img.pixels.resize(n * 3);
    img.pixels.shrink_to_fit();
    img.channels = 3;
  }
  out = std::move(img);
  return true;
}

// Returns the width to decode to, or 0 when no reduction is wanted. reduceToWidth is a lower
// bound, and reduceToFit raises it so that both sides still cover `fit`.
int TargetWidth(const Source& src, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  std::int64_t target = std::max(src.reduceToWidth, 0);
  const std::int64_t fit = src.reduceToFit;
  if (fit > 0 && (w > fit || h > fit)) {
    // Wide enough that the height, as the thumbnail scaler truncates it, still covers `fit`.
    target = std::max(target, w >= h ? fit : (fit * w + h - 1) / h);
  } else if (fit > 0) {
    // An image already within `fit` gets a target of at least its own width, which yields 0 below.
    // So it is never reduced, even when reduceToWidth asks for it.
    target = std::max<std::int64_t>(target, w);
  }
  return target > 0 && target < w ? static_cast<int>(target) : 0;
}

// Picks the largest of 8, 4 and 2 by which a reader can shrink while decoding and still leave both
// sides at least the target. It returns 1 when none fits.
int ReductionFactor(const Source& src, int w, int h) {
  const int target = TargetWidth(src, w, h);
  if (target <= 0) return 1;
  const std::int64_t tw = target;
  // The height the thumbnail scaler will ask for, or more.
  const std::int64_t th = src.keepRatio ? (tw * h + w - 1) / w : tw;
  for (int k : {8, 4, 2}) {
    // For example, take 4000×3000 with target 400. Keeping the ratio, th is 300: 8 gives 500×375,
    // so 8 is chosen. Without the ratio, th is 400 and 375 falls short, so 4 is chosen (1000×750).
    if ((w + k - 1) / k >= tw && (h + k - 1) / k >= th) return k;
  }
  return 1;
}

namespace {

// Reads what is left of an open file into memory (errno set when it cannot:
// EFBIG for a file larger than kMaxWholeFileBytes).
bool ReadRest(std::FILE* f, std::vector<std::uint8_t>& out) {
  // Measures from the current position to the end by seeking. A stream that cannot seek fails
  // here, with errno from ftell or fseek.
  const long start = std::ftell(f);
  if (start < 0 || std::fseek(f, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(f);
  if (end < start || std::fseek(f, start, SEEK_SET) != 0) return false;
  // The limit is checked against the end offset, so it counts the whole file and not only the
  // bytes left to read.
  if (static_cast<std::uint64_t>(end) > kMaxWholeFileBytes) {
    errno = EFBIG;
    return false;
  }
  out.resize(static_cast<std::size_t>(end - start));
  if (!out.empty() && std::fread(out.data(), 1, out.size(), f) != out.size()) {
    // A short read may leave errno unset (the caller zeroes it first), so EIO stands in for a file
    // that shrank meanwhile.
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

bool ReadFlattenedFile(const Format& named, const std::string& path, int reduceToWidth,
                       bool keepRatio, Image& out, int reduceToFit, Reason* reason,
                       const Format** readAs) {
  Source src;
  src.path = path;
  src.reduceToWidth = reduceToWidth;
  src.keepRatio = keepRatio;
  src.reduceToFit = reduceToFit;
  src.reason = reason;
  // readAs is set before anything can fail, so a caller always gets a format back even when
  // opening fails.
  if (readAs != nullptr) *readAs = &named;
  std::unique_ptr<FILE, int (*)(FILE*)> f(OpenPictureFile(path), std::fclose);
  if (!f) return Fail(src, why::kUnreadable, std::strerror(errno));
  // A short file gives fewer bytes. Each signature test checks the head length itself, and IsPcd
  // needs at least 0x807 bytes to match.
  std::uint8_t head[kSignatureBytes];
  // Zeroed so that a failure leaving errno unset is not reported with a stale value; EIO is used
  // instead.
  errno = 0;
  const std::size_t got = std::fread(head, 1, sizeof head, f.get());
  // The reader must start from byte 0, so the stream is rewound after the head is sampled.
  if (std::ferror(f.get()) != 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) {
    return Fail(src, why::kUnreadable, std::strerror(errno != 0 ? errno : EIO));
  }
  const Format& format = FormatOfContent(named, {head, got});
  if (readAs != nullptr) *readAs = &format;
  // File readers get the stream directly. The unique_ptr still owns it and closes it after
  // ReadFlattened returns.
  if (format.Can(kReadsFile)) {
    src.file = f.get();
    return ReadFlattened(format, src, out);
  }
  std::vector<std::uint8_t> bytes;
  errno = 0;
  if (!ReadRest(f.get(), bytes)) {
    // The limit is reported in MiB: kMaxWholeFileBytes shifted right by 20.
    if (errno == EFBIG) return Fail(src, why::kTooLargeWhole, kMaxWholeFileBytes >> 20);
    return Fail(src, why::kUnreadable, std::strerror(errno != 0 ? errno : EIO));
  }
  // The file is closed before decoding. `bytes` lives until ReadFlattened returns, and src.data
  // refers to it.
  f.reset();  // the reader has all it needs
  src.data = bytes;
  return ReadFlattened(format, src, out);
}

// Takes everything from the last dot, dot included, and folds ASCII capitals only.
// "/a.b/Photo.JPG" gives ".jpg". "/a.b/photo" gives "", because that dot lies in a directory name.
// "x.tar.gz" gives ".gz".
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
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer. O_NOFOLLOW makes open fail when the
  // last path component is a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Anything but a regular file is refused with EINVAL, after the descriptor is closed.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  // A regular file never blocks; ordinary reads from here on.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  // When fdopen fails, the descriptor is closed here because no FILE owns it yet.
  if (f == nullptr) close(fd);
  return f;
}

// Loads the whole file through the same open checks and size limit as ReadFlattenedFile. The
// stream closes on return.
bool LoadFileBytes(const std::string& path, std::vector<std::uint8_t>& out) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(OpenPictureFile(path), std::fclose);
  return f && ReadRest(f.get(), out);
}

}  // namespace formats
