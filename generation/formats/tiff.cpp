// TIFF through libtiff: the first directory, any photometric libtiff's RGBA
// interface handles, read from memory or from the open file, turned upright
// by its Orientation tag and carrying its ICC profile (tag 34675). A picture
// that will be reduced is read a strip or tile row at a time into the reducer.
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/resample.h"

namespace formats {
namespace {

struct MemoryFile {
  std::span<const std::uint8_t> data;
  toff_t pos = 0;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (size <= 0 || f->pos >= f->data.size()) return 0;
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(size), f->data.size() - f->pos);
  std::memcpy(buf, f->data.data() + f->pos, n);
  f->pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR)
    base = f->pos;
  else if (whence == SEEK_END)
    base = f->data.size();
  else if (whence != SEEK_SET)
    return static_cast<toff_t>(-1);
  // Offsets are unsigned: a backward seek wraps round, which lands where it
  // should; anything past the end is refused.
  const toff_t target = base + off;
  if (target > f->data.size()) return static_cast<toff_t>(-1);
  f->pos = target;
  return f->pos;
}

tmsize_t FileReadProc(thandle_t h, void* buf, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(
      std::fread(buf, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(h)));
}

toff_t FileSeekProc(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<std::FILE*>(h);
  if (whence == SEEK_SET && off > static_cast<toff_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  if (fseeko(f, static_cast<off_t>(off), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(f));
}

toff_t FileSizeProc(thandle_t h) {
  struct stat st;
  if (fstat(fileno(static_cast<std::FILE*>(h)), &st) != 0) return 0;
  return static_cast<toff_t>(st.st_size);
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// The name libtiff knows the file by.
constexpr std::string_view kOpenName = "picture";

// libtiff reports through handlers; a non-zero result keeps it quiet. Its
// first error is the reason the picture (`user`, its Source) fails.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }
int NoteError(TIFF*, void* user, const char*, const char* format, va_list args) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  // Many messages begin with the name the file was opened under.
  std::string_view text(message);
  if (text.starts_with(kOpenName) && text.substr(kOpenName.size()).starts_with(": ")) {
    text.remove_prefix(kOpenName.size() + 2);
  }
  FailWithMessage(*static_cast<const Source*>(user), text);
  return 1;
}

// Largest single allocation libtiff may make for one strip or tile.
constexpr tmsize_t kMaxAlloc = tmsize_t{512} << 20;

struct TiffCloser {
  TIFF* tif;
  ~TiffCloser() {
    if (tif != nullptr) TIFFClose(tif);
  }
};

struct OptionsFree {
  TIFFOpenOptions* opts;
  ~OptionsFree() { TIFFOpenOptionsFree(opts); }
};

// libtiff's RGBA interface stops at 8-bit inks (although TIFFRGBAImageOK
// accepts 16); 16-bit CMYK strips (as some
// converters write them) are read here, keeping the high byte.
bool ReadCmyk16(TIFF* tif, std::uint32_t w, std::uint32_t h, std::uint32_t rowsInFile,
                const Source& src, Image& out) {
  std::uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, inkset = INKSET_CMYK;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
  if (photometric != PHOTOMETRIC_SEPARATED || bits != 16 || samples < 4 ||
      planar != PLANARCONFIG_CONTIG || inkset != INKSET_CMYK || TIFFIsTiled(tif)) {
    return false;
  }
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize < static_cast<tmsize_t>(w) * samples * 2) return false;
  RowReducer reducer;
  std::vector<std::uint8_t> rgb;
  int tw = 0, th = 0;
  const bool reduce = DimensionsOk(w, 1) &&
                      ReducedSize(static_cast<int>(w), static_cast<int>(h),
                                  TargetWidth(src, static_cast<int>(w), static_cast<int>(h)),
                                  src.keepRatio, tw, th) &&
                      reducer.Start(static_cast<int>(w), static_cast<int>(h), tw, th, 3);
  if (reduce) {
    rgb.resize(static_cast<std::size_t>(w) * 3);
  } else if (!out.Allocate(static_cast<int>(w), static_cast<int>(h), 3)) {
    return false;
  }
  std::vector<std::uint16_t> line(static_cast<std::size_t>(lineSize + 1) / 2);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint8_t* d = reduce ? rgb.data() : out.Row(static_cast<int>(y));
    if (y >= rowsInFile) {
      std::fill(d, d + static_cast<std::size_t>(w) * 3, kMissingGrey);
      if (reduce) reducer.Push(rgb.data());
      continue;
    }
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return false;
    const std::uint16_t* s = line.data();
    for (std::uint32_t x = 0; x < w; ++x, s += samples, d += 3) {
      const unsigned k = 255 - (s[3] >> 8);
      d[0] = static_cast<std::uint8_t>(((255 - (s[0] >> 8)) * k + 127) / 255);
      d[1] = static_cast<std::uint8_t>(((255 - (s[1] >> 8)) * k + 127) / 255);
      d[2] = static_cast<std::uint8_t>(((255 - (s[2] >> 8)) * k + 127) / 255);
    }
    if (reduce) reducer.Push(rgb.data());
  }
  if (reduce) {
    if (!reducer.Finish(out)) return false;
    out.fullWidth = static_cast<int>(w);
    out.fullHeight = static_cast<int>(h);
  }
  return true;
}

// The orientation still to apply to what TIFFReadRGBAImageOriented gave for
// a top-left request: it flips orientations 2-4 itself, but takes 5-8 (axes
// swapped) for 1-4 and flips them so, leaving the transposition to us.
int RemainingOrientation(int stored) {
  switch (stored) {
    case ORIENTATION_LEFTTOP:
    case ORIENTATION_RIGHTBOT:
      return ORIENTATION_LEFTTOP;
    case ORIENTATION_RIGHTTOP:
    case ORIENTATION_LEFTBOT:
      return ORIENTATION_RIGHTBOT;
    default:
      return ORIENTATION_TOPLEFT;
  }
}

// The picture's ICC profile, when the directory has one that fits it.
void TakeProfile(TIFF* tif, Image& out) {
  std::uint32_t length = 0;
  void* data = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &data) || data == nullptr) return;
  std::uint16_t photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ||
      photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) {
    AttachProfile(out, {static_cast<const std::uint8_t*>(data), length},
                  photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
  }
}

// libtiff premultiplies RGB samples, and grey ones only when the file stores
// them so; our pictures hold straight alpha.
bool Premultiplied(TIFF* tif) {
  std::uint16_t photometric = 0, extraCount = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  return photometric == PHOTOMETRIC_RGB ||
         (extraCount > 0 && extra != nullptr && extra[0] == EXTRASAMPLE_ASSOCALPHA);
}

// One libtiff RGBA pixel as straight-alpha RGBA bytes.
inline void Unpack(std::uint32_t p, bool premultiplied, std::uint8_t* d) {
  std::uint8_t r = static_cast<std::uint8_t>(TIFFGetR(p));
  std::uint8_t g = static_cast<std::uint8_t>(TIFFGetG(p));
  std::uint8_t b = static_cast<std::uint8_t>(TIFFGetB(p));
  const unsigned a = TIFFGetA(p);
  if (premultiplied && a != 0 && a != 255) {
    r = static_cast<std::uint8_t>(std::min(255u, (r * 255u + a / 2) / a));
    g = static_cast<std::uint8_t>(std::min(255u, (g * 255u + a / 2) / a));
    b = static_cast<std::uint8_t>(std::min(255u, (b * 255u + a / 2) / a));
  }
  d[0] = r;
  d[1] = g;
  d[2] = b;
  d[3] = static_cast<std::uint8_t>(a);
}

// Largest band of rows read at once when reducing: a strip or a row of tiles.
constexpr std::uint64_t kMaxBandBytes = std::uint64_t{16} << 20;

// Plain 8-bit RGB or grey strips go to the reducer as libtiff decodes them:
// no RGBA packing. A strip of at most kMaxBandBytes is decoded whole (much
// faster than a line at a time); a taller one (a whole picture in one
// compressed strip is common) a scanline at a time. False with `tried`
// unset when the layout is another, or when a whole strip cannot be read:
// the RGBA interface then reads the picture again and keeps what it can.
bool ReadPlainRows(TIFF* tif, std::uint32_t w, std::uint32_t h, std::uint32_t rowsInFile, int tw,
                   int th, Image& out, bool& tried) {
  std::uint16_t photometric = 0, bits = 0, samples = 0, planar = 0, extraCount = 0;
  std::uint16_t* extra = nullptr;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  const bool rgb = photometric == PHOTOMETRIC_RGB && samples == 3;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && samples == 1;
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  if (TIFFIsTiled(tif) || bits != 8 || planar != PLANARCONFIG_CONTIG || extraCount != 0 ||
      !(rgb || grey) || lineSize < static_cast<tmsize_t>(w) * samples) {
    return false;
  }
  rowsPerStrip = std::min(rowsPerStrip, h);
  const bool wholeStrips =
      rowsPerStrip > 0 && std::uint64_t{rowsPerStrip} * lineSize <= kMaxBandBytes;
  RowReducer reducer;
  if (!reducer.Start(static_cast<int>(w), static_cast<int>(h), tw, th, 3)) {
    tried = true;
    return false;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  const std::vector<std::uint8_t> missing(static_cast<std::size_t>(w) * 3, kMissingGrey);
  auto push = [&](const std::uint8_t* line) {
    if (rgb) {
      reducer.Push(line);
    } else {
      for (std::uint32_t x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = line[x];
      reducer.Push(row.data());
    }
  };
  if (wholeStrips) {
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(rowsPerStrip) * lineSize);
    for (std::uint32_t y = 0; y < h; y += rowsPerStrip) {
      const std::uint32_t n = std::min(rowsPerStrip, h - y);
      if (y >= rowsInFile) {
        for (std::uint32_t i = 0; i < n; ++i) reducer.Push(missing.data());
        continue;
      }
      const tmsize_t want = static_cast<tmsize_t>(n) * lineSize;
      if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), want) != want) {
        return false;
      }
      for (std::uint32_t i = 0; i < n; ++i)
        push(strip.data() + static_cast<std::size_t>(i) * lineSize);
    }
  } else {
    tried = true;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    for (std::uint32_t y = 0; y < h; ++y) {
      if (y >= rowsInFile) {
        reducer.Push(missing.data());
      } else if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
        return false;
      } else {
        push(line.data());
      }
    }
  }
  tried = true;
  if (!reducer.Finish(out)) return false;
  out.fullWidth = static_cast<int>(w);
  out.fullHeight = static_cast<int>(h);
  return true;
}

// Reads a top-left picture band by band into a reducer to tw × th. False
// when the picture does not suit (then nothing was read) or fails.
bool ReadReduced(TIFF* tif, std::uint32_t w, std::uint32_t h, std::uint32_t rowsInFile, int tw,
                 int th, Image& out, bool& tried) {
  tried = false;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  std::uint32_t band = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  }
  band = std::min(band, h);
  if (orientation != ORIENTATION_TOPLEFT || band == 0) return false;
  if (ReadPlainRows(tif, w, h, rowsInFile, tw, th, out, tried)) return true;
  // Other layouts go through libtiff's RGBA interface a band at a time,
  // when a band is not too large for it.
  if (tried || std::uint64_t{band} * w * 4 > kMaxBandBytes) return false;
  char message[1024];
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) return false;
  struct End {
    TIFFRGBAImage* img;
    ~End() { TIFFRGBAImageEnd(img); }
  } end{&img};
  tried = true;
  img.req_orientation = ORIENTATION_TOPLEFT;
  RowReducer reducer;
  if (!reducer.Start(static_cast<int>(w), static_cast<int>(h), tw, th, 3)) return false;
  const bool premultiplied = Premultiplied(tif);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * band);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * 4);
  const std::vector<std::uint8_t> missing(static_cast<std::size_t>(w) * 3, kMissingGrey);
  for (std::uint32_t row = 0; row < h; row += band) {
    const std::uint32_t n = std::min(band, h - row);
    if (row >= rowsInFile) {
      for (std::uint32_t y = 0; y < n; ++y) reducer.Push(missing.data());
      continue;
    }
    img.row_offset = static_cast<int>(row);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), w, n)) return false;
    for (std::uint32_t y = 0; y < n; ++y) {
      const std::uint32_t* p = raster.data() + static_cast<std::size_t>(y) * w;
      for (std::uint32_t x = 0; x < w; ++x) Unpack(p[x], premultiplied, rgba.data() + 4 * x);
      CompositeOverWhite(rgba.data(), w, rgba.data());
      reducer.Push(rgba.data());
    }
  }
  if (!reducer.Finish(out)) return false;
  out.fullWidth = static_cast<int>(w);
  out.fullHeight = static_cast<int>(h);
  return true;
}

// Pictures of more strips or tiles than this are not checked for a file cut
// short (libtiff then reads what it can).
constexpr std::uint32_t kMaxCheckedChunks = 1u << 20;

// How many rows, from the top of the stored picture, have all their strips or
// tiles within the file of `fileSize` bytes: `h` for a whole file. `needed`
// is set to where the data that lies furthest in the file ends.
std::uint32_t RowsInFile(TIFF* tif, std::uint32_t w, std::uint32_t h, std::uint64_t fileSize,
                         std::uint64_t& needed) {
  needed = 0;
  const bool tiled = TIFFIsTiled(tif) != 0;
  const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  if (count == 0 || count > kMaxCheckedChunks) return h;
  std::uint32_t band = 0;
  std::uint32_t across = 1;  // chunks side by side
  if (tiled) {
    std::uint32_t tileWidth = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    if (tileWidth == 0) return h;
    across = w / tileWidth + (w % tileWidth != 0);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
  }
  band = std::min(band, h);
  if (band == 0 || across == 0) return h;
  // Separate planes repeat the bands: a chunk's band is its place in its plane.
  const std::uint64_t perPlane = std::uint64_t{h / band + (h % band != 0)} * across;
  std::uint32_t rows = h;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tif, i);
    const std::uint64_t end = bytes > UINT64_MAX - offset ? UINT64_MAX : offset + bytes;
    needed = std::max(needed, end);
    if (end > fileSize) {
      rows =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, (i % perPlane) / across * band));
    }
  }
  return rows;
}

// Paints the raster rows that hold the stored rows from `rowsInFile` on grey:
// libtiff leaves in them what it last read. The raster is upright at the top
// left; stored orientations 3, 4, 7 and 8 arrive turned upside down.
void GreyMissingRows(std::uint32_t* raster, std::uint32_t w, std::uint32_t h,
                     std::uint32_t rowsInFile, int orientation) {
  const bool flipped = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                       orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
  const std::uint32_t first = flipped ? 0 : rowsInFile;
  const std::uint32_t last = flipped ? h - rowsInFile : h;
  constexpr std::uint32_t kGrey =
      0xFF000000u | kMissingGrey << 16 | kMissingGrey << 8 | kMissingGrey;
  std::fill(raster + static_cast<std::size_t>(first) * w,
            raster + static_cast<std::size_t>(last) * w, kGrey);
}

// Reads the open file's first directory, of w × h pixels, the stored rows
// from `rowsInFile` on grey.
bool ReadDirectory(const Source& src, TIFF* tif, std::uint32_t w, std::uint32_t h,
                   std::uint32_t rowsInFile, Image& out) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  int tw = 0, th = 0;
  const bool reduce = DimensionsOk(w, 1) && h > 0 && h <= (1u << 30) &&
                      ReducedSize(static_cast<int>(w), static_cast<int>(h),
                                  TargetWidth(src, static_cast<int>(w), static_cast<int>(h)),
                                  src.keepRatio, tw, th);
  char message[1024];
  if (reduce && TIFFRGBAImageOK(tif, message)) {
    bool tried = false;
    if (ReadReduced(tif, w, h, rowsInFile, tw, th, out, tried)) {
      TakeProfile(tif, out);
      return true;
    }
    if (tried) return false;
  }
  if (!BufferOk(w, h, 4)) {
    if (reduce && ReadCmyk16(tif, w, h, rowsInFile, src, out)) return MakeUpright(out, orientation);
    return SizeOk(src, w, h, 4);
  }
  if (!TIFFRGBAImageOK(tif, message)) {
    if (ReadCmyk16(tif, w, h, rowsInFile, src, out)) return MakeUpright(out, orientation);
    return FailWithMessage(src, message);
  }
  // One full-size buffer: libtiff's raster, turned into our pixels in place.
  const std::size_t count = static_cast<std::size_t>(w) * h;
  std::vector<std::uint8_t> pixels(count * 4);
  auto* raster = reinterpret_cast<std::uint32_t*>(pixels.data());
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 0)) {
    pixels = {};
    return ReadCmyk16(tif, w, h, rowsInFile, src, out) && MakeUpright(out, orientation);
  }
  if (rowsInFile < h) GreyMissingRows(raster, w, h, rowsInFile, orientation);
  bool alpha = false;
  for (std::size_t i = 0; i < count && !alpha; ++i) alpha = TIFFGetA(raster[i]) != 255;
  const bool premultiplied = Premultiplied(tif);
  const int channels = alpha ? 4 : 3;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t px[4];
    Unpack(raster[i], premultiplied, px);
    std::memcpy(pixels.data() + i * channels, px, static_cast<std::size_t>(channels));
  }
  pixels.resize(count * channels);
  out = Image{};
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.channels = channels;
  out.pixels = std::move(pixels);
  TakeProfile(tif, out);
  return MakeUpright(out, RemainingOrientation(orientation));
}

}  // namespace

bool ReadTiff(const Source& src, Image& out) {
  try {
    MemoryFile file{src.data};
    OptionsFree opts{TIFFOpenOptionsAlloc()};
    if (opts.opts == nullptr) return Fail(src, why::kOutOfMemory);
    TIFFOpenOptionsSetErrorHandlerExtR(opts.opts, NoteError, const_cast<Source*>(&src));
    TIFFOpenOptionsSetWarningHandlerExtR(opts.opts, Silent, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.opts, kMaxAlloc);
    // "m": no memory mapping, we read as we go.
    TiffCloser t{src.file != nullptr
                     ? TIFFClientOpenExt(kOpenName.data(), "rm", src.file, FileReadProc, WriteProc,
                                         FileSeekProc, CloseProc, FileSizeProc, MapProc, UnmapProc,
                                         opts.opts)
                     : TIFFClientOpenExt(kOpenName.data(), "rm", &file, ReadProc, WriteProc,
                                         SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                         opts.opts)};
    if (t.tif == nullptr) return Fail(src, why::kDamaged);
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(t.tif, TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(t.tif, TIFFTAG_IMAGELENGTH, &h)) {
      return Fail(src, why::kDamagedHeader);
    }
    // A file cut short: the rows whose data it still holds, grey below them.
    const std::uint64_t size = src.file != nullptr ? FileSizeProc(src.file) : src.data.size();
    std::uint64_t needed = 0;
    const std::uint32_t rowsInFile = RowsInFile(t.tif, w, h, size, needed);
    if (rowsInFile == 0) return Fail(src, why::kPointsPastEnd, needed, size);
    if (!ReadDirectory(src, t.tif, w, h, rowsInFile, out)) return false;
    if (rowsInFile < h) WarnReadInPart(src, rowsInFile, h);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace formats
