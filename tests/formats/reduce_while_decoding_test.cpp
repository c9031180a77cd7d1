// Readers that reduce while decoding must give the thumbnail the whole
// picture gives: the whole decode, flattened over white and reduced by
// ResampleArea to the thumbnail size. Same size, samples within 1 level,
// for every layout each reader streams, from bytes and from the file. (JPEG
// is checked against its previous path in jpeg_dc_test.)
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/resample.h"

namespace {

namespace fs = std::filesystem;
using formats::Image;
using Bytes = std::vector<std::uint8_t>;

// Gradients, noise and edges; alpha varies when asked.
std::uint8_t Sample(int x, int y, int c, int w, int h) {
  // Multiplying x by a large odd constant and mixing in y and c gives each sample its own hash;
  // bits 13 to 16 of it become noise from -8 to 7.
  const std::uint32_t n = (static_cast<std::uint32_t>(x) * 2654435761u) ^
                          (static_cast<std::uint32_t>(y) * 40503u + c * 977u);
  const int noise = static_cast<int>((n >> 13) & 15) - 8;
  // Channel 0 ramps left to right, 1 top to bottom, 2 is a checkerboard of 7×5 cells at 20 or 220,
  // and 3, used for alpha, ramps from 40 to about 240 across x.
  int v = c == 0   ? x * 255 / w
          : c == 1 ? y * 255 / h
          : c == 2 ? ((x / 7 + y / 5) % 2) * 200 + 20
                   : 40 + (x * 200 / w);
  // With noise added, a value can leave 0 to 255 at the ends of a ramp, so it is clamped.
  return static_cast<std::uint8_t>(std::clamp(v + noise, 0, 255));
}

std::string TempPath(const std::string& name) {
  // The process id and the case name keep the temporary files of different runs and cases apart.
  return (fs::temp_directory_path() / ("galvora-reduce-" + std::to_string(getpid()) + "-" + name))
      .string();
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses make this a variable built from two iterators, not a function
  // declaration.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- PNG ----
struct PngCase {
  const char* name;
  int colorType, depth;
  bool interlaced;
};

Bytes WritePng(int w, int h, const PngCase& c) {
  // libpng writes to a real file, which is read back into memory and then removed.
  const std::string path = TempPath(std::string(c.name) + ".png");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, c.depth, c.colorType,
               c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(16);
  // Sixteen palette entries; the tRNS chunk gives alpha only to indices 0 to 3 (0, 80, 160, 255),
  // and the rest stay opaque.
  if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 16; ++i)
      palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9),
                    static_cast<png_byte>(i * 5)};
    png_set_PLTE(png, info, palette.data(), 16);
    png_byte trans[4] = {0, 80, 160, 255};
    png_set_tRNS(png, info, trans, 4, nullptr);
  }
  png_write_info(png, info);
  // png_set_swap makes libpng take 16-bit samples low byte first, matching how the row is filled
  // below.
  if (c.depth == 16) png_set_swap(png);
  // Grey-alpha has 2 channels; palette and grey have 1.
  const int channels = c.colorType == PNG_COLOR_TYPE_RGB          ? 3
                       : c.colorType == PNG_COLOR_TYPE_RGBA       ? 4
                       : c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
  // Adam7 needs 7 passes, otherwise there is 1; each pass is given every full row, and libpng
  // takes the pixels that pass needs.
  const int passes = png_set_interlace_handling(png);
  // Two bytes per sample covers 16-bit rows; 8-bit and 4-bit rows use only the front of the
  // buffer.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * channels * 2);
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int k = 0; k < channels; ++k) {
          // With two channels the second is alpha, so it takes pattern 3.
          int v = Sample(x, y, channels == 2 && k == 1 ? 3 : k, w, h);
          // Palette indices keep the low four bits, 0 to 15, one for each of the 16 entries.
          if (c.colorType == PNG_COLOR_TYPE_PALETTE) v &= 15;
          if (c.depth == 16) {
            // The low byte is v·3 (wrapping) and the high byte is v, so the top 8 bits of each
            // 16-bit sample are the 8-bit value.
            row[(x * channels + k) * 2] = static_cast<std::uint8_t>(v * 3);
            row[(x * channels + k) * 2 + 1] = static_cast<std::uint8_t>(v);
          } else if (c.depth == 4) {
            // Four-bit pixels go two to a byte: even x in the high nibble, odd x ORed into the low
            // one.
            if (x % 2 == 0)
              row[x / 2] = static_cast<std::uint8_t>(v << 4);
            else
              row[x / 2] |= static_cast<std::uint8_t>(v);
          } else {
            row[x * channels + k] = static_cast<std::uint8_t>(v);
          }
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  Bytes b = ReadAll(path);
  fs::remove(path);
  return b;
}

// ---- TIFF ----
struct TiffCase {
  const char* name;
  int photometric, samples, bits;
  int rowsPerStrip;  // 0: tiled 32 × 32
  int orientation;
  int compression;
  bool associatedAlpha;
};

Bytes WriteTiff(int w, int h, const TiffCase& c) {
  const std::string path = TempPath(std::string(c.name) + ".tif");
  // libtiff writes the strips or tiles to a file, which is read back and removed, as for PNG.
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, c.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, c.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, c.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, c.orientation);
  // JPEGCOLORMODE_RGB lets the rows be given as RGB while the file stores YCbCr.
  if (c.compression == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  // CMYK also needs the ink set tag beside PHOTOMETRIC_SEPARATED.
  if (c.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  // A fourth RGB sample or a second grey sample is declared as alpha, associated (premultiplied)
  // or not.
  if ((c.photometric == PHOTOMETRIC_RGB && c.samples == 4) ||
      (c.photometric == PHOTOMETRIC_MINISBLACK && c.samples == 2)) {
    std::uint16_t extra = c.associatedAlpha ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  std::vector<std::uint16_t> map(256 * 3);
  if (c.photometric == PHOTOMETRIC_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      // The colour map holds 256 levels per channel at 16 bits; i·257 maps 255 to 65535.
      map[i] = static_cast<std::uint16_t>(i * 257);
      map[256 + i] = static_cast<std::uint16_t>((255 - i) * 257);
      map[512 + i] = static_cast<std::uint16_t>(((i * 7) & 255) * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  }
  const int bytes = c.bits / 8;
  auto fill = [&](std::uint8_t* out, int x, int y) {
    for (int k = 0; k < c.samples; ++k) {
      int v = Sample(x, y, c.samples == 2 && k == 1 ? 3 : k, w, h);
      // With associated alpha the colours are premultiplied: 200 at alpha 51 becomes 40.
      if ((c.photometric == PHOTOMETRIC_RGB && c.samples == 4 && c.associatedAlpha && k < 3)) {
        v = v * Sample(x, y, 3, w, h) / 255;
      }
      if (bytes == 2) {
        // v·257 spreads 0 to 255 over 0 to 65535; memcpy keeps the host byte order in the buffer.
        const std::uint16_t s = static_cast<std::uint16_t>(v * 257);
        std::memcpy(out + (x * c.samples + k) * 2, &s, 2);
      } else {
        out[x * c.samples + k] = static_cast<std::uint8_t>(v);
      }
    }
  };
  // Bytes per pixel, e.g. 3 × 2 = 6 for rgb16.
  const std::size_t px = static_cast<std::size_t>(c.samples) * bytes;
  if (c.rowsPerStrip > 0) {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
    std::vector<std::uint8_t> row(w * px);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) fill(row.data(), x, y);
      // Strip layouts are written one scanline at a time, and libtiff groups rowsPerStrip rows
      // into each strip.
      TIFFWriteScanline(t, row.data(), y, 0);
    }
  } else {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 32);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 32);
    std::vector<std::uint8_t> tile(32 * 32 * px);
    std::vector<std::uint8_t> row(w * px + 64 * px);
    for (int ty = 0; ty < h; ty += 32) {
      for (int tx = 0; tx < w; tx += 32) {
        // Zeroing fixes the part of an edge tile past the image: 211 = 6·32 + 19 leaves 13 columns
        // of the last tile outside, and 157 = 4·32 + 29 leaves 3 rows.
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = ty; y < std::min(h, ty + 32); ++y) {
          // Only this tile's pixels of the row are filled before they are copied in.
          for (int x = tx; x < std::min(w, tx + 32); ++x) fill(row.data(), x, y);
          std::memcpy(tile.data() + (y - ty) * 32 * px, row.data() + tx * px,
                      std::min(32, w - tx) * px);
        }
        TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
      }
    }
  }
  TIFFClose(t);
  Bytes b = ReadAll(path);
  fs::remove(path);
  return b;
}

// ---- Windows bitmaps ----
void Put16(Bytes& b, unsigned v) {
  // Low byte first, as BMP headers store numbers.
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct BmpCase {
  const char* name;
  int bits;
  bool topDown;
  bool rle;
};

Bytes WriteBmp(int w, int h, const BmpCase& c) {
  Bytes pixels;
  // 8-bit and 4-bit bitmaps carry a palette of 256 or 16 entries; 16-bit and 24-bit ones have
  // none.
  const int paletteSize = c.bits <= 8 ? 1 << c.bits : 0;
  for (int row = 0; row < h; ++row) {
    // Rows go into the file in storage order, bottom row first unless the bitmap is top-down.
    const int y = c.topDown ? row : h - 1 - row;
    Bytes line;
    if (c.rle) {  // RLE8: runs of two and literal pairs
      for (int x = 0; x < w; x += 2) {
        // Each pair is a run, a count followed by an index; at 211 wide that is 105 runs of 2 and
        // a last run of 1.
        line.push_back(static_cast<std::uint8_t>(std::min(2, w - x)));
        line.push_back(Sample(x, y, 0, w, h));
      }
      // 0,0 ends the line; RLE rows get no padding.
      line.push_back(0);
      line.push_back(0);
    } else {
      for (int x = 0; x < w; ++x) {
        if (c.bits == 24) {
          // 24-bit pixels are stored blue, green, red.
          for (int k = 2; k >= 0; --k) line.push_back(Sample(x, y, k, w, h));
        } else if (c.bits == 16) {
          // 16-bit pixels hold 5 bits of each colour: red in bits 10 to 14, green in 5 to 9, blue
          // in 0 to 4.
          Put16(line, static_cast<unsigned>((Sample(x, y, 0, w, h) >> 3) << 10 |
                                            (Sample(x, y, 1, w, h) >> 3) << 5 |
                                            (Sample(x, y, 2, w, h) >> 3)));
        } else if (c.bits == 8) {
          line.push_back(Sample(x, y, 0, w, h));
        } else {  // 4
          const std::uint8_t v = Sample(x, y, 0, w, h) & 15;
          // Even x starts a byte in its high nibble; odd x fills the low one.
          if (x % 2 == 0)
            line.push_back(static_cast<std::uint8_t>(v << 4));
          else
            line.back() |= v;
        }
      }
      while (line.size() % 4) line.push_back(0);
    }
    pixels.insert(pixels.end(), line.begin(), line.end());
  }
  if (c.rle) {
    // 0,1 marks the end of the bitmap.
    pixels.push_back(0);
    pixels.push_back(1);
  }
  Bytes b = {'B', 'M'};
  // A 14-byte file header and a 40-byte info header come first, then 4 bytes per palette entry, so
  // pixels start at 54 for 24-bit, 118 for 4-bit and 1078 for 8-bit.
  const std::uint32_t offset = 54 + paletteSize * 4;
  Put32(b, static_cast<std::uint32_t>(offset + pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(w));
  // A negative height marks a top-down bitmap.
  Put32(b, static_cast<std::uint32_t>(c.topDown ? -h : h));
  Put16(b, 1);
  Put16(b, static_cast<unsigned>(c.bits));
  // Compression is 1 for RLE8 and 0 for plain rows.
  Put32(b, c.rle ? 1 : 0);
  // Image size, resolutions and colour counts are all left at zero.
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  for (int i = 0; i < paletteSize; ++i) {
    b.push_back(static_cast<std::uint8_t>(i));
    b.push_back(static_cast<std::uint8_t>(255 - i));
    b.push_back(static_cast<std::uint8_t>((i * 37) & 255));
    // Four bytes per entry, the last one zero.
    b.push_back(0);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// The thumbnail from the whole picture, as the run made it before.
Image WholeThenReduced(const formats::Format& f, const Bytes& file, int width, bool keepRatio) {
  // Read without reduceToWidth, so the reader decodes every pixel.
  formats::Source src;
  src.data = file;
  Image whole;
  EXPECT_TRUE(formats::ReadFlattened(f, src, whole));
  int tw = 0, th = 0;
  // ReducedSize works out the thumbnail size from the width asked for and whether the ratio is
  // kept.
  EXPECT_TRUE(formats::ReducedSize(whole.width, whole.height, width, keepRatio, tw, th));
  Image thumb;
  formats::ResampleArea(whole, thumb, tw, th);
  // The reduced reads must record the same full size.
  thumb.fullWidth = whole.width;
  thumb.fullHeight = whole.height;
  return thumb;
}

void ExpectSameThumbnail(const formats::Format& f, const Bytes& file, const std::string& ext,
                         const std::string& what) {
  // Widths of 64 keeping the ratio, 17 forced square, and 120 keeping the ratio.
  for (auto [width, keepRatio] :
       {std::pair{64, true}, std::pair{17, false}, std::pair{120, true}}) {
    const std::string label = what + " to " + std::to_string(width) + (keepRatio ? "" : " square");
    const Image expected = WholeThenReduced(f, file, width, keepRatio);
    formats::Source src;
    src.data = file;
    // reduceToWidth and keepRatio ask the reader to reduce while it decodes.
    src.reduceToWidth = width;
    src.keepRatio = keepRatio;
    Image got;
    ASSERT_TRUE(formats::ReadFlattened(f, src, got)) << label;
    Image fromFile;
    const std::string path = TempPath("file" + ext);
    {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(file.data()),
                 static_cast<std::streamsize>(file.size()));
    }
    // The file route is checked with the same bytes written to disk.
    ASSERT_TRUE(formats::ReadFlattenedFile(f, path, width, keepRatio, fromFile)) << label;
    fs::remove(path);
    // "(whole)" in a case name marks a layout the reader decodes whole; its width must then differ
    // from the thumbnail's, while every other layout must already match it.
    const bool whole = what.find("(whole)") != std::string::npos;
    EXPECT_EQ(got.width == expected.width, !whole) << label << ": reduced while decoding";
    // Layouts read whole are reduced afterwards, as the thumbnail run does.
    for (Image* img : {&got, &fromFile}) {
      // A reader that decoded the whole picture leaves fullWidth at 0; such an image, if wider
      // than asked, is reduced here to the expected size.
      if (img->fullWidth == 0 && img->width > width) {
        Image thumb;
        formats::ResampleArea(*img, thumb, expected.width, expected.height);
        thumb.fullWidth = img->width;
        thumb.fullHeight = img->height;
        *img = std::move(thumb);
      }
      ASSERT_EQ(img->width, expected.width) << label;
      ASSERT_EQ(img->height, expected.height) << label;
      ASSERT_EQ(img->fullWidth, expected.fullWidth) << label;
      ASSERT_EQ(img->fullHeight, expected.fullHeight) << label;
      ASSERT_EQ(img->pixels.size(), expected.pixels.size()) << label;
      // worst is the largest difference of any sample; the two routes may round apart by one level
      // at most.
      int worst = 0;
      for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(img->pixels[i] - expected.pixels[i]));
      }
      EXPECT_LE(worst, 1) << label;
    }
  }
}

// FindFormat picks the reader by file extension.
const formats::Format& FormatFor(const std::string& ext) { return *formats::FindFormat(ext); }

constexpr int kW = 211, kH = 157;  // odd sizes: fractional edges everywhere

TEST(ReduceWhileDecodingTest, PngMatchesTheWholePicture) {
  const PngCase cases[] = {
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},
      {"rgba8", PNG_COLOR_TYPE_RGBA, 8, false},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
      {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {"grey", PNG_COLOR_TYPE_GRAY, 8, false},
      {"palette4-trns", PNG_COLOR_TYPE_PALETTE, 4, false},
      {"interlaced", PNG_COLOR_TYPE_RGBA, 8, true},  // reduced pass by pass
  };
  // Each case is checked at all three sizes, from bytes and from a file.
  for (const PngCase& c : cases)
    ExpectSameThumbnail(FormatFor(".png"), WritePng(kW, kH, c), ".png", c.name);
}

TEST(ReduceWhileDecodingTest, TiffMatchesTheWholePicture) {
  // Rows per strip vary (16, all 157, 7, 5, 9), and 0 selects 32×32 tiles, so strip and tile edges
  // fall at many different rows.
  const TiffCase cases[] = {
      {"rgb strips", PHOTOMETRIC_RGB, 3, 8, 16, ORIENTATION_TOPLEFT, COMPRESSION_LZW, false},
      {"rgb one strip", PHOTOMETRIC_RGB, 3, 8, kH, ORIENTATION_TOPLEFT, COMPRESSION_NONE, false},
      {"rgb tiles", PHOTOMETRIC_RGB, 3, 8, 0, ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE,
       false},
      {"rgba associated", PHOTOMETRIC_RGB, 4, 8, 7, ORIENTATION_TOPLEFT, COMPRESSION_NONE, true},
      {"rgba unassociated tiles", PHOTOMETRIC_RGB, 4, 8, 0, ORIENTATION_TOPLEFT, COMPRESSION_LZW,
       false},
      {"rgb16", PHOTOMETRIC_RGB, 3, 16, 5, ORIENTATION_TOPLEFT, COMPRESSION_NONE, false},
      {"grey", PHOTOMETRIC_MINISBLACK, 1, 8, 9, ORIENTATION_TOPLEFT, COMPRESSION_PACKBITS, false},
      {"grey-alpha", PHOTOMETRIC_MINISBLACK, 2, 8, 9, ORIENTATION_TOPLEFT, COMPRESSION_NONE, false},
      {"white is zero", PHOTOMETRIC_MINISWHITE, 1, 8, 9, ORIENTATION_TOPLEFT, COMPRESSION_NONE,
       false},
      {"palette", PHOTOMETRIC_PALETTE, 1, 8, 9, ORIENTATION_TOPLEFT, COMPRESSION_NONE, false},
      {"cmyk", PHOTOMETRIC_SEPARATED, 4, 8, 9, ORIENTATION_TOPLEFT, COMPRESSION_NONE, false},
      {"cmyk16", PHOTOMETRIC_SEPARATED, 4, 16, 9, ORIENTATION_TOPLEFT, COMPRESSION_NONE, false},
      {"ycbcr jpeg", PHOTOMETRIC_YCBCR, 3, 8, 16, ORIENTATION_TOPLEFT, COMPRESSION_JPEG, false},
      {"bottom-left (whole)", PHOTOMETRIC_RGB, 3, 8, 16, ORIENTATION_BOTLEFT, COMPRESSION_NONE,
       false},
  };
  for (const TiffCase& c : cases)
    ExpectSameThumbnail(FormatFor(".tif"), WriteTiff(kW, kH, c), ".tif", c.name);
  // One compressed strip taller than a band: read a scanline at a time.
  constexpr int kTallW = 2100, kTallH = 2100;
  // rowsPerStrip equal to the height puts all 2100 rows into a single compressed strip.
  for (const TiffCase& c : {TiffCase{"rgb one tall strip", PHOTOMETRIC_RGB, 3, 8, kTallH,
                                     ORIENTATION_TOPLEFT, COMPRESSION_LZW, false},
                            TiffCase{"grey one tall strip", PHOTOMETRIC_MINISBLACK, 1, 8, kTallH,
                                     ORIENTATION_TOPLEFT, COMPRESSION_ADOBE_DEFLATE, false}}) {
    ExpectSameThumbnail(FormatFor(".tif"), WriteTiff(kTallW, kTallH, c), ".tif", c.name);
  }
  // A strip whose compressed data is damaged: the reduced reading keeps what
  // it can, as the whole reading does, rather than giving up.
  Bytes damaged = WriteTiff(kW, kH,
                            {"rgb deflate strips", PHOTOMETRIC_RGB, 3, 8, 9, ORIENTATION_TOPLEFT,
                             COMPRESSION_ADOBE_DEFLATE, false});
  // Overwrites a middle stretch of the file, from 2/5 to 1/2 of its bytes, with 0xA5.
  for (std::size_t i = damaged.size() * 2 / 5; i < damaged.size() / 2; ++i) damaged[i] = 0xA5;
  const Image whole = WholeThenReduced(FormatFor(".tif"), damaged, 64, true);
  formats::Source src;
  src.data = damaged;
  src.reduceToWidth = 64;
  Image reduced;
  ASSERT_TRUE(formats::ReadFlattened(FormatFor(".tif"), src, reduced));
  // Only the sizes are compared, since damaged pixels need not agree.
  EXPECT_EQ(reduced.width, whole.width);
  EXPECT_EQ(reduced.height, whole.height);
}

TEST(ReduceWhileDecodingTest, BitmapMatchesTheWholePicture) {
  // Bit depths 24, 16, 8 and 4, both row orders, and RLE8 compression.
  const BmpCase cases[] = {
      {"24-bit", 24, false, false}, {"24-bit top-down", 24, true, false},
      {"16-bit", 16, false, false}, {"8-bit", 8, false, false},
      {"4-bit", 4, true, false},    {"RLE8", 8, false, true},
  };
  for (const BmpCase& c : cases)
    ExpectSameThumbnail(FormatFor(".bmp"), WriteBmp(kW, kH, c), ".bmp", c.name);
}

}  // namespace
