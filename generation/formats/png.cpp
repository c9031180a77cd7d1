// PNG through libpng: every colour type and depth to 8-bit RGB or RGBA, with
// the embedded ICC profile and the eXIf orientation. A picture that will be
// reduced is reduced as it is decoded: row by row, or for an interlaced one
// pass by pass into the thumbnail's cells.
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/resample.h"

namespace formats {
namespace {

// The file's bytes as libpng asks for them (the io pointer): from memory or
// from the open file.
struct Input {
  const Source& src;
  bool& ended;  // set when the data ends before what libpng asks for
  std::size_t pos = 0;
};

// Reads from the open file of `src`; a file cut short says so with its size.
void ReadFile(png_structp png, png_bytep buf, png_size_t size) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  const Source& src = in->src;
  const std::size_t got = std::fread(buf, 1, size, src.file);
  if (got == size) return;
  in->ended = std::feof(src.file) != 0;
  struct stat st {};
  const long at = std::ftell(src.file);
  if (fstat(fileno(src.file), &st) == 0 && at >= 0) {
    Fail(src, why::kCutShort, st.st_size, static_cast<std::uint64_t>(at) - got + size);
  }
  png_error(png, "Read Error");
}

void ReadMemory(png_structp png, png_bytep buf, png_size_t size) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  const auto data = in->src.data;
  if (size > data.size() - in->pos) {
    in->ended = true;
    Fail(in->src, why::kCutShort, data.size(), in->pos + size);
    png_error(png, "cut short");
  }
  std::memcpy(buf, data.data() + in->pos, size);
  in->pos += size;
}

// Bytes of image data libpng reads at once (its default: 8 KB).
constexpr std::size_t kImageDataPiece = 1024;

// libpng's default handlers print; ours note libpng's message as the reason
// and jump back.
[[noreturn]] void ErrorFn(png_structp png, png_const_charp message) {
  if (const auto* src = static_cast<const Source*>(png_get_error_ptr(png))) {
    FailWithMessage(*src, message != nullptr ? message : "");
  }
  png_longjmp(png, 1);
}
void WarningFn(png_structp, png_const_charp) {}

// What the decode keeps outside the libpng frame, so that no object with a
// destructor lives there across the longjmp.
struct Buffers {
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> row;
  RowReducer reducer;
  CellReducer cells;      // interlaced pictures
  bool reduced = false;   // through one of the two
  bool byPasses = false;  // through the cells
  int fullWidth = 0, fullHeight = 0;
  Image described;  // carries the iCCP profile only
  int orientation = 1;
  // What a file cut short needs once libpng jumped back: the picture's size
  // and layout, and the rows read from its top.
  std::uint32_t width = 0, height = 0;
  int channels = 0;
  bool topDown = false;  // rows arrive top to bottom (not interlaced), into `out` or the reducer
  std::uint32_t rowsRead = 0;
  bool ended = false;  // the data ended (Input)
};

// Completes a picture whose data ended after its top b.rowsRead rows: the rest
// grey, the picture read in part. False when no row was read, or the rows do
// not arrive top to bottom.
bool CompleteCutPicture(const Source& src, Image& out, Buffers& b) {
  if (!b.topDown || b.rowsRead == 0 || b.rowsRead >= b.height) return false;
  if (b.reduced) {
    std::fill(b.row.begin(), b.row.end(), kMissingGrey);
    for (std::uint32_t y = b.rowsRead; y < b.height; ++y) b.reducer.Push(b.row.data());
  } else {
    for (std::uint32_t y = b.rowsRead; y < b.height; ++y) {
      std::uint8_t* row = out.Row(static_cast<int>(y));
      for (std::uint32_t x = 0; x < b.width; ++x, row += b.channels) {
        row[0] = row[1] = row[2] = kMissingGrey;
        if (b.channels == 4) row[3] = 255;
      }
    }
  }
  WarnReadInPart(src, b.rowsRead, b.height);
  return true;
}

// The iCCP profile (an sRGB chunk means sRGB, whatever the profile says; cHRM
// and gAMA are taken as sRGB) and the eXIf orientation, read before the pixels.
void ReadColourAndOrientation(png_structp png, png_infop info, Buffers& b) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (!png_get_valid(png, info, PNG_INFO_sRGB) &&
      png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
    const bool grey = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0;
    AttachProfile(b.described, {profile, length}, grey);
  }
  png_uint_32 exifLength = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0 && exif != nullptr) {
    b.orientation = ExifBlockOrientation({exif, exifLength});
  }
}

// The libpng part: the whole picture into `out`, or reduced through
// b.reducer or b.cells (then `out` is left empty and b.reduced set).
bool Decode(const Source& src, Image& out, Buffers& b) {
  if (src.file == nullptr && (src.data.size() < 8 || png_sig_cmp(src.data.data(), 0, 8) != 0)) {
    return Fail(src, why::kNoSignature, "PNG");
  }
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<Source*>(&src), ErrorFn, WarningFn);
  if (png == nullptr) return Fail(src, why::kOutOfMemory);
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return Fail(src, why::kOutOfMemory);
  }
  Input in{src, b.ended};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return b.ended && CompleteCutPicture(src, out, b);
  }
  if (src.file != nullptr) {
    png_byte signature[8];
    if (std::fread(signature, 1, 8, src.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
      png_destroy_read_struct(&png, &info, nullptr);
      return Fail(src, why::kNoSignature, "PNG");
    }
    png_set_read_fn(png, &in, ReadFile);
    png_set_sig_bytes(png, 8);
  } else {
    png_set_read_fn(png, &in, ReadMemory);
  }
  // The image data is read a little at a time, so that a file cut short
  // loses at most this many bytes before the cut, not a whole chunk.
  png_set_compression_buffer_size(png, kImageDataPiece);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
  int tw = 0, th = 0;
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  const bool reduce = DimensionsOk(w, 1) && DimensionsOk(1, h) &&
                      ReducedSize(static_cast<int>(w), static_cast<int>(h),
                                  TargetWidth(src, static_cast<int>(w), static_cast<int>(h)),
                                  src.keepRatio, tw, th);
  if (!reduce && !SizeOk(src, w, h, 0)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  try {
    ReadColourAndOrientation(png, info, b);
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Fail(src, why::kOutOfMemory);
  }
  png_set_expand(png);  // palette → RGB, small greys → 8 bits, tRNS → alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  // Reduced, an interlaced picture is read as its seven passes: each pixel
  // arrives once, at its place, and goes straight into its cells.
  if (!(reduce && interlaced)) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if ((channels != 3 && channels != 4) || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  bool allocated = false;
  try {
    if (reduce) {
      allocated = interlaced ? b.cells.Start(static_cast<int>(w), static_cast<int>(h), tw, th)
                             : b.reducer.Start(static_cast<int>(w), static_cast<int>(h), tw, th, 3);
      b.fullWidth = static_cast<int>(w);
      b.fullHeight = static_cast<int>(h);
      if (allocated) b.row.resize(static_cast<std::size_t>(w) * channels);
    } else {
      allocated = SizeOk(src, w, h, static_cast<std::uint64_t>(channels)) &&
                  out.Allocate(static_cast<int>(w), static_cast<int>(h), channels);
      if (allocated && interlaced) b.rows.resize(h);
    }
  } catch (const std::bad_alloc&) {
    allocated = Fail(src, why::kOutOfMemory);
  }
  if (!allocated) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  b.width = w;
  b.height = h;
  b.channels = channels;
  b.topDown = !interlaced;
  // The pixels are all we need: a damaged chunk after them does not matter.
  if (reduce && interlaced) {
    for (int pass = 0; pass < 7; ++pass) {
      const png_uint_32 cols = PNG_PASS_COLS(w, pass);
      const png_uint_32 rows = PNG_PASS_ROWS(h, pass);
      if (cols == 0 || rows == 0) continue;  // libpng skips empty passes too
      for (png_uint_32 r = 0; r < rows; ++r) {
        png_read_row(png, b.row.data(), nullptr);
        if (channels == 4) CompositeOverWhite(b.row.data(), cols, b.row.data());
        const png_uint_32 y = PNG_PASS_START_ROW(pass) + r * PNG_PASS_ROW_OFFSET(pass);
        b.cells.Add(static_cast<int>(y), static_cast<int>(PNG_PASS_START_COL(pass)),
                    static_cast<int>(PNG_PASS_COL_OFFSET(pass)), static_cast<int>(cols),
                    b.row.data());
      }
    }
    b.reduced = b.byPasses = true;
  } else if (reduce) {
    b.reduced = true;
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, b.row.data(), nullptr);
      // Flattened here, before the reduction, as a whole picture would be.
      if (channels == 4) CompositeOverWhite(b.row.data(), w, b.row.data());
      b.reducer.Push(b.row.data());
      b.rowsRead = y + 1;
    }
  } else if (!interlaced) {
    for (png_uint_32 y = 0; y < h; ++y) {
      png_read_row(png, out.Row(static_cast<int>(y)), nullptr);
      b.rowsRead = y + 1;
    }
  } else {
    for (png_uint_32 y = 0; y < h; ++y) b.rows[y] = out.Row(static_cast<int>(y));
    png_read_image(png, b.rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool ReadPng(const Source& src, Image& out) {
  try {
    Buffers b;
    Image img;
    if (!Decode(src, img, b)) return false;
    if (b.reduced) {
      const bool finished = b.byPasses ? b.cells.Finish(img) : b.reducer.Finish(img);
      if (!finished) return false;
      img.fullWidth = b.fullWidth;
      img.fullHeight = b.fullHeight;
    }
    img.iccProfile = b.described.iccProfile;
    if (!MakeUpright(img, b.orientation)) return false;
    out = std::move(img);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace formats
