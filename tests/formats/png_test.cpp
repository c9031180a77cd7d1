// PNG reader: one small picture per colour type and depth, written here with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/resample.h"
#include "tests/formats/fixture_check.h"
#include "tests/formats/orientation_check.h"

namespace {

using formats::Image;
using Bytes = std::vector<std::uint8_t>;

// libpng write callback: the io pointer is the Bytes given to png_set_write_fn, and each block
// libpng produces is appended in order.
void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Nothing to flush, since the output lives in memory.
void Flush(png_structp) {}

// One picture to write. Cases fill the fields positionally, so their order (width, height, colour
// type, depth, interlace, rows, palette, trnsIndices, trnsGrey) must not change; trnsGrey of -1
// means no grey tRNS.
struct Layout {
  int width, height, colorType, depth;
  bool interlace = false;
  Bytes rows;  // packed rows as PNG stores them, top-down
  std::vector<png_color> palette;
  Bytes trnsIndices;  // palette alpha
  int trnsGrey = -1;  // transparent grey value
  Bytes exif;         // eXIf chunk
};

// Builds a whole PNG in memory: IHDR, then PLTE, tRNS and eXIf only when their fields are set,
// then all rows. png_write_image walks the Adam7 passes itself when interlace is set, so rows are
// always given whole and top-down.
Bytes WritePng(const Layout& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height),
               s.depth, s.colorType, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trnsIndices.empty()) {
    png_set_tRNS(png, info, s.trnsIndices.data(), static_cast<int>(s.trnsIndices.size()), nullptr);
  }
  if (s.trnsGrey >= 0) {
    png_color_16 c{};
    c.gray = static_cast<png_uint_16>(s.trnsGrey);
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  if (!s.exif.empty())
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(s.exif.size()),
                   const_cast<png_bytep>(s.exif.data()));
  png_write_info(png, info);
  // All rows have the same length, so the stride is the total divided by the height; 1-bit grey 3
  // pixels wide gives one byte per row.
  const std::size_t stride = s.rows.size() / s.height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < s.height; ++y)
    rows.push_back(const_cast<png_bytep>(s.rows.data() + stride * y));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Reads a PNG from memory under the name picture.png.
bool Read(const Bytes& file, Image& out) {
  formats::Source src;
  src.path = "picture.png";
  src.data = {file.data(), file.size()};
  return formats::ReadPng(src, out);
}

struct Pixel {
  int x, y;
  std::uint8_t r, g, b, a;
};

Bytes Interlaced16() {  // 16 × 16, red = x * 16, green = y * 16
  Bytes b;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      b.insert(b.end(), {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16), 7});
  return b;
}

TEST(PngTest, ReadsEveryColourType) {
  struct Case {
    const char* name;
    Layout layout;
    int channels;
    std::vector<Pixel> pixels;
  };
  const std::vector<png_color> pal = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Worked bytes: grey 1 0xA0 is bits 1 0 1, so white, black, white; grey 2 0x60 holds 1 and 2,
  // scaled by 255/3 to 85 and 170; palette 4-bit 0x21 gives index 2 (blue) then 1 (green), and the
  // next high nibble index 0 (red); RGB 16 keeps the high bytes 0xFF, 0x80, 0x00. Grey value 6
  // under tRNS gets alpha 0; palette index 2, past the one-entry alpha list, stays opaque.
  const std::vector<Case> cases = {
      {"RGB 8",
       {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {255, 0, 0, 1, 2, 3}},
       3,
       {{0, 0, 255, 0, 0, 255}, {1, 0, 1, 2, 3, 255}}},
      {"RGBA 8",
       {2, 1, PNG_COLOR_TYPE_RGBA, 8, false, {255, 0, 0, 128, 1, 2, 3, 255}},
       4,
       {{0, 0, 255, 0, 0, 128}, {1, 0, 1, 2, 3, 255}}},
      {"grey 8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0, 200}}, 3, {{1, 0, 200, 200, 200, 255}}},
      {"grey 1",
       {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0xA0}},
       3,
       {{0, 0, 255, 255, 255, 255}, {1, 0, 0, 0, 0, 255}}},
      {"grey 2",
       {2, 1, PNG_COLOR_TYPE_GRAY, 2, false, {0x60}},
       3,
       {{0, 0, 85, 85, 85, 255}, {1, 0, 170, 170, 170, 255}}},
      {"grey + alpha",
       {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {90, 30}},
       4,
       {{0, 0, 90, 90, 90, 30}}},
      {"grey with tRNS",
       {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {5, 6}, {}, {}, 6},
       4,
       {{0, 0, 5, 5, 5, 255}, {1, 0, 6, 6, 6, 0}}},
      {"palette 4-bit",
       {3, 1, PNG_COLOR_TYPE_PALETTE, 4, false, {0x21, 0x00}, pal},
       3,
       {{0, 0, 0, 0, 255, 255}, {1, 0, 0, 255, 0, 255}, {2, 0, 255, 0, 0, 255}}},
      {"palette with tRNS",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 2}, pal, {0}},
       4,
       {{0, 0, 255, 0, 0, 0}, {1, 0, 0, 0, 255, 255}}},
      {"RGB 16",
       {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x10}},
       3,
       {{0, 0, 255, 128, 0, 255}}},
      {"Adam7 interlaced",
       {16, 16, PNG_COLOR_TYPE_RGB, 8, true, Interlaced16()},
       3,
       {{3, 5, 48, 80, 7, 255}, {15, 15, 240, 240, 7, 255}, {7, 2, 112, 32, 7, 255}}},
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(Read(WritePng(c.layout), img)) << c.name;
    ASSERT_EQ(img.width, c.layout.width) << c.name;
    ASSERT_EQ(img.height, c.layout.height) << c.name;
    ASSERT_EQ(img.channels, c.channels) << c.name;
    for (const Pixel& p : c.pixels) {
      // Pixels are found at (y × width + x) × channels.
      const std::uint8_t* q =
          img.pixels.data() + (static_cast<std::size_t>(p.y) * img.width + p.x) * img.channels;
      // Three-channel results count as fully opaque.
      const int a = img.channels == 4 ? q[3] : 255;
      EXPECT_EQ(q[0], p.r) << c.name << " at " << p.x << "," << p.y;
      EXPECT_EQ(q[1], p.g) << c.name << " at " << p.x << "," << p.y;
      EXPECT_EQ(q[2], p.b) << c.name << " at " << p.x << "," << p.y;
      EXPECT_EQ(a, p.a) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

// An eXIf chunk (a big-endian TIFF structure) whose only tag is the orientation.
Bytes ExifWithOrientation(int orientation) {
  // Big-endian TIFF header (MM, 42, first IFD at offset 8), then one entry: tag 0x0112, type 3
  // (SHORT), count 1, the value in the first two bytes of its value field, two zero bytes, and a
  // zero offset meaning no further IFD; 26 bytes in all.
  return {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
          0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation),
          0,    0,    0, 0,  0, 0};
}

TEST(PngTest, ExifOrientationMakesThePictureUpright) {
  // Each of the eight orientations is applied to the same stored 3 × 2 picture, which the reader
  // must return upright.
  for (const UprightCase& c : kUprightCases) {
    Layout s{3, 2, PNG_COLOR_TYPE_RGB, 8};
    s.rows = StoredOrientationPixels();
    s.exif = ExifWithOrientation(c.orientation);
    Image img;
    ASSERT_TRUE(Read(WritePng(s), img)) << c.orientation;
    ExpectUpright(img, c);
  }
}

TEST(PngTest, RejectsDamagedFiles) {
  // An interlaced 16 × 16 file; each case below damages a copy of it.
  const Bytes good = WritePng({16, 16, PNG_COLOR_TYPE_RGB, 8, true, Interlaced16()});
  struct Case {
    const char* fault;
    Bytes file;
  };
  std::vector<Case> cases = {{"empty", {}},
                             {"signature only", Bytes(good.begin(), good.begin() + 8)}};
  {
    Bytes b = good;
    // The 8-byte signature, 4-byte length and 4-byte IHDR type put the width at bytes 16..19.
    b[16] ^= 0x40;  // IHDR width, so its CRC no longer matches
    cases.push_back({"IHDR with a bad CRC", b});
  }
  {
    Bytes b = good;
    b[0] = 'X';
    cases.push_back({"bad signature", b});
  }
  // The last 40 bytes are IEND's 12 and the tail of the image data.
  cases.push_back({"image data cut short", Bytes(good.begin(), good.end() - 40)});
  {
    Bytes b = good;
    b[19] = 0;  // height 0 (width 16, height at 20..23)
    b[18] = 0;
    b[17] = 0;
    b[16] = 0;
    cases.push_back({"zero width", b});
  }
  for (const Case& c : cases) {
    Image img;
    EXPECT_FALSE(Read(c.file, img)) << c.fault;
  }
  // Every prefix of the good file is read with results ignored; the loop only needs each cut to
  // return without crashing or hanging.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Image img;
    Read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), img);
  }
}

// An interlaced picture reduced for a thumbnail is read pass by pass into
// the thumbnail's cells; it must match the whole picture read and then
// reduced, within one level, for every colour type and depth.
TEST(PngTest, InterlacedPassesReduceLikeTheWholePicture) {
  struct Kind {
    int colorType, depth;
    bool trns;
  };
  // Every colour type at several depths, from 1 to 16 bits, some with tRNS.
  const Kind kinds[] = {
      {PNG_COLOR_TYPE_GRAY, 1, false},        {PNG_COLOR_TYPE_GRAY, 2, false},
      {PNG_COLOR_TYPE_GRAY, 4, false},        {PNG_COLOR_TYPE_GRAY, 8, true},
      {PNG_COLOR_TYPE_GRAY, 16, false},       {PNG_COLOR_TYPE_RGB, 8, false},
      {PNG_COLOR_TYPE_RGB, 16, false},        {PNG_COLOR_TYPE_PALETTE, 1, false},
      {PNG_COLOR_TYPE_PALETTE, 2, true},      {PNG_COLOR_TYPE_PALETTE, 4, false},
      {PNG_COLOR_TYPE_PALETTE, 8, true},      {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false}, {PNG_COLOR_TYPE_RGBA, 8, false},
      {PNG_COLOR_TYPE_RGBA, 16, false},
  };
  // A fixed-seed linear congruential generator so the noise is the same on each run; each call
  // yields the top byte of the state.
  std::uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed >> 24);
  };
  for (const Kind& k : kinds) {
    Layout s{37, 29, k.colorType, k.depth, true};
    const int samples = k.colorType == PNG_COLOR_TYPE_RGB          ? 3
                        : k.colorType == PNG_COLOR_TYPE_RGBA       ? 4
                        : k.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
    // Packed row length: 37 × samples × depth bits rounded up to bytes, e.g. 5 for 1-bit grey and
    // 222 for 16-bit RGB.
    const std::size_t stride = (static_cast<std::size_t>(s.width) * samples * k.depth + 7) / 8;
    // Smooth areas and noise, so both averaging and rounding show.
    for (int y = 0; y < s.height; ++y)
      for (std::size_t i = 0; i < stride; ++i)
        s.rows.push_back(y < 10 ? static_cast<std::uint8_t>(i * 5 + y) : next());
    // The palette has 1 << depth entries, so any index the random bytes pack has a colour; with
    // tRNS, indices 0, 1 and 2 get alpha 0, 128 and 255, and for grey the value 0 is transparent.
    if (k.colorType == PNG_COLOR_TYPE_PALETTE) {
      for (int i = 0; i < (1 << k.depth); ++i) s.palette.push_back({next(), next(), next()});
      if (k.trns) s.trnsIndices = {0, 128, 255};
    } else if (k.trns) {
      s.trnsGrey = 0;
    }
    const Bytes file = WritePng(s);
    // Two widths keep the aspect ratio and two do not.
    for (const auto& [width, keepRatio] :
         {std::pair{10, true}, {17, true}, {29, false}, {5, false}}) {
      const std::string what = "colour type " + std::to_string(k.colorType) + " depth " +
                               std::to_string(k.depth) + " width " + std::to_string(width);
      formats::Source src;
      src.path = "picture.png";
      src.data = {file.data(), file.size()};
      Image whole;
      ASSERT_TRUE(Read(file, whole)) << what;
      // The reduced read has three channels, so a four-channel whole picture is composited over
      // white in place (same buffer in and out, count in pixels) and trimmed to RGB before
      // resampling.
      if (whole.channels == 4) {
        formats::CompositeOverWhite(whole.pixels.data(), whole.pixels.size() / 4,
                                    whole.pixels.data());
        whole.pixels.resize(whole.pixels.size() / 4 * 3);
        whole.channels = 3;
      }
      int tw = 0, th = 0;
      // The expected thumbnail is the whole picture area-resampled to the size ReducedSize gives.
      ASSERT_TRUE(formats::ReducedSize(s.width, s.height, width, keepRatio, tw, th)) << what;
      Image expected;
      formats::ResampleArea(whole, expected, tw, th);
      // With reduceToWidth set, ReadPng builds the reduced image while reading, which is the path
      // under test.
      src.reduceToWidth = width;
      src.keepRatio = keepRatio;
      Image reduced;
      ASSERT_TRUE(formats::ReadPng(src, reduced)) << what;
      ASSERT_EQ(reduced.width, tw) << what;
      ASSERT_EQ(reduced.height, th) << what;
      // fullWidth still reports the stored width, 37.
      EXPECT_EQ(reduced.fullWidth, s.width) << what;
      ASSERT_EQ(reduced.channels, 3) << what;
      int worst = 0;
      // Bytes promote to int before subtracting, so a negative difference is kept and abs gives
      // its size.
      for (std::size_t i = 0; i < reduced.pixels.size(); ++i)
        worst = std::max(worst, std::abs(reduced.pixels[i] - expected.pixels[i]));
      EXPECT_LE(worst, 1) << what;
    }
  }
}

// Files written by other programs (ImageMagick), kept in tests/fixtures.
TEST(PngTestFixtures, ReadsFilesFromOtherWriters) {
  // The first list gives a file, its size and pixels to check; the second gives a broken file,
  // what is wrong with it and the exact reason expected.
  CheckFixtures(
      "png", formats::ReadPng,
      {
          {"palette-trns.png", 12, 12, {{1, 1, 231, 0, 23, 255}, {7, 6, 162, 0, 92, 255}}},
          {"adam7-16bit.png", 12, 12, {{1, 1, 232, 0, 23, 255}, {7, 6, 116, 0, 139, 255}}},
          {"grey-alpha.png", 12, 12, {{1, 1, 232, 232, 232, 76}, {7, 6, 116, 116, 116, 76}}},
      },
      {
          {"ihdr-bad-crc.png", "header chunk whose checksum does not match", "IHDR: CRC error"},
          {"idat-cut.png", "file ends inside the image data", "cut short after 150 of 279 bytes"},
      },
      1);
}

}  // namespace
