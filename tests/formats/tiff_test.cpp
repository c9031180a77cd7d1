// TIFF reader: small files written here with libtiff in several layouts.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generation/formats/formats.h"
#include "tests/formats/fixture_check.h"
#include "tests/formats/orientation_check.h"

namespace {

namespace fs = std::filesystem;
using formats::Image;
using Bytes = std::vector<std::uint8_t>;

// One TIFF to write: the tag values WriteTiff sets plus its pixel bytes. The members are in
// aggregate order, so the cases below list them by position from width to rows. `Layout s{3, 2,
// 3}` sets only width, height and samples and keeps the defaults for the rest.
struct Layout {
  int width, height;
  int samples;  // per pixel
  int bits = 8;
  int photometric = PHOTOMETRIC_RGB;
  int compression = COMPRESSION_NONE;
  int extra = -1;  // EXTRASAMPLE_* for the last sample
  int orientation = ORIENTATION_TOPLEFT;
  bool tiled = false;
  // Three equal runs of 2^bits entries each. WriteTiff splits map.size() / 3 into the red, green
  // and blue tables, so 12 entries give three tables of 4 for 2-bit indices.
  std::vector<std::uint16_t> map;  // palette: 3 × 2^bits entries, r then g then b
  Bytes rows;                      // packed rows, top-down as stored
  Bytes icc;                       // ICC profile tag
};

// Writes the layout with libtiff to `path` and then reads the whole file back. The returned bytes
// therefore stay valid after the next call overwrites the same path. Samples are always stored
// contiguously, so the samples of one pixel sit side by side.
Bytes WriteTiff(const fs::path& path, const Layout& s) {
  TIFF* t = TIFFOpen(path.string().c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
  // The tag is set only for a non-empty profile; otherwise the file carries no profile at all.
  if (!s.icc.empty())
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(s.icc.size()), s.icc.data());
  // A negative value means no extra sample. Otherwise the last sample is declared as one extra
  // sample of that kind, such as unassociated alpha.
  if (s.extra >= 0) {
    std::uint16_t e = static_cast<std::uint16_t>(s.extra);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &e);
  }
  if (!s.map.empty()) {
    const std::size_t n = s.map.size() / 3;
    TIFFSetField(t, TIFFTAG_COLORMAP, s.map.data(), s.map.data() + n, s.map.data() + 2 * n);
  }
  // Every row has the same length, so the stride is rows.size() / height. A bilevel row of 3
  // pixels is one byte.
  const std::size_t stride = s.rows.size() / s.height;
  // Tiles are 16 × 16, so a 20 × 18 picture takes four tiles. The right and bottom tiles are only
  // partly filled.
  if (s.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    // TIFFTileSize is known only after the tile tags are set, which is why the buffer is sized
    // here.
    std::vector<std::uint8_t> tile(TIFFTileSize(t), 0);
    for (int ty = 0; ty < s.height; ty += 16) {
      for (int tx = 0; tx < s.width; tx += 16) {
        // Cleared for every tile, so the part of an edge tile outside the picture is zero rather
        // than left over from the previous tile.
        std::fill(tile.begin(), tile.end(), 0);
        // Bytes per tile row: 768 / 16 = 48 for three 8-bit samples. The copy moves one byte per
        // sample, which fits the 8-bit layouts that are tiled here.
        const std::size_t ts = tile.size() / 16;
        for (int y = 0; y < 16 && ty + y < s.height; ++y)
          for (int x = 0; x < 16 && tx + x < s.width; ++x)
            for (int c = 0; c < s.samples; ++c)
              tile[ts * y + x * s.samples + c] =
                  s.rows[stride * (ty + y) + (tx + x) * s.samples + c];
        // The coordinates are the pixel offsets of the tile's top-left corner. The last two
        // arguments, depth and sample plane, are zero for contiguous 2-D data.
        TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
      }
    }
  } else {
    // Two rows per strip, so an 18-row case spreads over nine strips and the reader must join
    // several of them.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
    // Rows go out top-down in stored order; only the orientation tag says how they are shown.
    for (int y = 0; y < s.height; ++y)
      TIFFWriteScanline(t, const_cast<std::uint8_t*>(s.rows.data() + stride * y), y, 0);
  }
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Hands the bytes to the reader in memory under a .tif name. src.data only points at `file`, so
// `file` must live through the call.
bool Read(const Bytes& file, Image& out) {
  formats::Source src;
  src.path = "picture.tif";
  src.data = {file.data(), file.size()};
  return formats::ReadTiff(src, out);
}

struct Pixel {
  int x, y;
  std::uint8_t r, g, b, a;
};

// Each test gets its own directory under the system temporary folder, named by the steady clock's
// tick count. TearDown removes it along with everything Make wrote there.
class TiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("galvora-tiff-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  Bytes Make(const Layout& s) { return WriteTiff(dir_ / "t.tif", s); }
  fs::path dir_;
};

// Packed 8-bit RGB, row by row. Values wrap past 255, so only coordinates up to 31 stay exact; for
// example, (19, 17) gives 152, 136, 50.
Bytes Gradient(int w, int h) {  // red = x * 8, green = y * 8, blue 50
  Bytes b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.insert(b.end(), {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 50});
  return b;
}

// Each case writes one layout, reads it back, and checks the size, the channel count and a few
// pixels. Three-channel results count as alpha 255.
TEST_F(TiffTest, ReadsCommonLayouts) {
  struct Case {
    const char* name;
    Layout layout;
    int channels;
    std::vector<Pixel> pixels;
  };
  // Four entries per colour table: reds at 0–3, greens at 4–7, blues at 8–11. Index 0 stays black.
  std::vector<std::uint16_t> map(3 * 4, 0);
  map[1] = 65535;      // index 1 red
  map[4 + 2] = 65535;  // index 2 green
  map[8 + 3] = 65535;  // index 3 blue
  // How the expected values follow. In the tiled case, (17, 16) lies in the second tile column and
  // second tile row. With the bottom-left origin, stored row 17 shows at the top, so (3, 0) has
  // green 17 × 8 = 136. The bilevel byte 0x40 holds the bits 0, 1, 0, and with white as zero,
  // pixel 1 is black. The palette byte 0x6C holds the 2-bit indices 1, 2, 3. CMYK 0, 255, 255, 0
  // gives red. Associated alpha 128 undoes 100 to 100 × 255 / 128 ≈ 199.
  const std::vector<Case> cases = {
      {"RGB",
       {20,
        18,
        3,
        8,
        PHOTOMETRIC_RGB,
        COMPRESSION_NONE,
        -1,
        ORIENTATION_TOPLEFT,
        false,
        {},
        Gradient(20, 18)},
       3,
       {{3, 5, 24, 40, 50, 255}, {19, 17, 152, 136, 50, 255}}},
      {"RGB, LZW",
       {20,
        18,
        3,
        8,
        PHOTOMETRIC_RGB,
        COMPRESSION_LZW,
        -1,
        ORIENTATION_TOPLEFT,
        false,
        {},
        Gradient(20, 18)},
       3,
       {{3, 5, 24, 40, 50, 255}}},
      {"RGB, PackBits, tiled",
       {20,
        18,
        3,
        8,
        PHOTOMETRIC_RGB,
        COMPRESSION_PACKBITS,
        -1,
        ORIENTATION_TOPLEFT,
        true,
        {},
        Gradient(20, 18)},
       3,
       {{17, 16, 136, 128, 50, 255}}},
      {"bottom-left origin",
       {20,
        18,
        3,
        8,
        PHOTOMETRIC_RGB,
        COMPRESSION_NONE,
        -1,
        ORIENTATION_BOTLEFT,
        false,
        {},
        Gradient(20, 18)},
       3,
       {{3, 0, 24, 136, 50, 255}, {3, 17, 24, 0, 50, 255}}},
      {"grey, black is zero",
       {2,
        1,
        1,
        8,
        PHOTOMETRIC_MINISBLACK,
        COMPRESSION_NONE,
        -1,
        ORIENTATION_TOPLEFT,
        false,
        {},
        {0, 200}},
       3,
       {{1, 0, 200, 200, 200, 255}}},
      {"bilevel, white is zero",
       {3,
        1,
        1,
        1,
        PHOTOMETRIC_MINISWHITE,
        COMPRESSION_NONE,
        -1,
        ORIENTATION_TOPLEFT,
        false,
        {},
        {0x40}},
       3,
       {{0, 0, 255, 255, 255, 255}, {1, 0, 0, 0, 0, 255}}},
      {"palette",
       {3,
        1,
        1,
        2,
        PHOTOMETRIC_PALETTE,
        COMPRESSION_NONE,
        -1,
        ORIENTATION_TOPLEFT,
        false,
        map,
        {0x6C}},
       3,
       {{0, 0, 255, 0, 0, 255}, {1, 0, 0, 255, 0, 255}, {2, 0, 0, 0, 255, 255}}},
      {"CMYK",
       {1,
        1,
        4,
        8,
        PHOTOMETRIC_SEPARATED,
        COMPRESSION_NONE,
        -1,
        ORIENTATION_TOPLEFT,
        false,
        {},
        {0, 255, 255, 0}},
       3,
       {{0, 0, 255, 0, 0, 255}}},
      {"RGBA unassociated",
       {2,
        1,
        4,
        8,
        PHOTOMETRIC_RGB,
        COMPRESSION_NONE,
        EXTRASAMPLE_UNASSALPHA,
        ORIENTATION_TOPLEFT,
        false,
        {},
        {200, 100, 0, 128, 1, 2, 3, 255}},
       4,
       {{0, 0, 200, 100, 0, 128}, {1, 0, 1, 2, 3, 255}}},
      {"RGBA associated",
       {1,
        1,
        4,
        8,
        PHOTOMETRIC_RGB,
        COMPRESSION_NONE,
        EXTRASAMPLE_ASSOCALPHA,
        ORIENTATION_TOPLEFT,
        false,
        {},
        {100, 50, 0, 128}},
       4,
       {{0, 0, 199, 100, 0, 128}}},
  };
  // ASSERT stops the whole test at the first case that fails to read or has the wrong size,
  // because the pixel reads below index img.pixels by those sizes.
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(Read(Make(c.layout), img)) << c.name;
    ASSERT_EQ(img.width, c.layout.width) << c.name;
    ASSERT_EQ(img.height, c.layout.height) << c.name;
    ASSERT_EQ(img.channels, c.channels) << c.name;
    for (const Pixel& p : c.pixels) {
      // The pixel offset is (y × width + x) × channels; for example, (3, 5) in a 20-wide RGB
      // picture starts at byte 309.
      const std::uint8_t* q =
          img.pixels.data() + (static_cast<std::size_t>(p.y) * img.width + p.x) * img.channels;
      const int a = img.channels == 4 ? q[3] : 255;
      // A tolerance of one allows for rounding, as in the associated-alpha case, while alpha must
      // match exactly.
      EXPECT_NEAR(q[0], p.r, 1) << c.name << " at " << p.x << "," << p.y;
      EXPECT_NEAR(q[1], p.g, 1) << c.name << " at " << p.x << "," << p.y;
      EXPECT_NEAR(q[2], p.b, 1) << c.name << " at " << p.x << "," << p.y;
      EXPECT_EQ(a, p.a) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

// Writes the same stored 3 × 2 pixels under each orientation tag in the shared cases and hands
// each read picture to ExpectUpright.
TEST_F(TiffTest, OrientationTagMakesThePictureUpright) {
  for (const UprightCase& c : kUprightCases) {
    Layout s{3, 2, 3};
    s.orientation = c.orientation;
    s.rows = StoredOrientationPixels();
    Image img;
    ASSERT_TRUE(Read(Make(s), img)) << c.orientation;
    ExpectUpright(img, c);
  }
}

// The ICC profile tag reaches the picture when it describes its samples.
TEST_F(TiffTest, ProfileTagIsHandedOver) {
  // A 200-byte profile, zero except for two fields. Its size field at the start reads 200, and its
  // colour-space field at offset 16 says "RGB ".
  Bytes icc(200, 0);
  icc[3] = 200;
  std::copy_n("RGB ", 4, icc.begin() + 16);
  Layout s{3, 2, 3};
  s.rows = StoredOrientationPixels();
  s.icc = icc;
  Image img;
  ASSERT_TRUE(Read(Make(s), img));
  // On an RGB picture the profile arrives byte for byte.
  ASSERT_TRUE(img.iccProfile);
  EXPECT_EQ(*img.iccProfile, icc);
  // The same layout turned grey: one sample per pixel, 3 × 2 bytes, still tagged with the RGB
  // profile, which the reader must not hand over.
  s.photometric = PHOTOMETRIC_MINISBLACK;  // an RGB profile on a grey picture
  s.samples = 1;
  s.rows = Bytes(6, 100);
  Image grey;
  ASSERT_TRUE(Read(Make(s), grey));
  EXPECT_FALSE(grey.iccProfile);
}

// Each short fixed file must be rejected.
TEST_F(TiffTest, RejectsDamagedFiles) {
  const Bytes good = Make({20,
                           18,
                           3,
                           8,
                           PHOTOMETRIC_RGB,
                           COMPRESSION_LZW,
                           -1,
                           ORIENTATION_TOPLEFT,
                           false,
                           {},
                           Gradient(20, 18)});
  struct Case {
    const char* fault;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"header only", {'I', 'I', 42, 0, 8, 0, 0, 0}},
      {"directory offset past the end", {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}},
      {"not a TIFF", {'M', 'Z', 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Image img;
    EXPECT_FALSE(Read(c.file, img)) << c.fault;
  }
  // Reads every prefix of the good LZW file, from zero bytes up to one byte short of the whole.
  // Each read only has to return; its result is not checked.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Image img;
    Read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), img);
  }
}

// Files written by other programs (ImageMagick), kept in tests/fixtures.
TEST(TiffTestFixtures, ReadsFilesFromOtherWriters) {
  // The reader is passed in as a function. The first list gives good files with their size and
  // sample pixels. The second gives broken files with what is wrong and the message expected.
  CheckFixtures("tiff", formats::ReadTiff,
                {
                    {"lzw.tif", 20, 18, {{1, 1, 240, 0, 15, 255}, {7, 6, 165, 0, 90, 255}}},
                    {"tiled.tif", 20, 18, {{1, 1, 240, 0, 15, 255}, {7, 6, 165, 0, 90, 255}}},
                    {"jpg.tif", 20, 18, {{1, 1, 241, 0, 14, 255}, {7, 6, 165, 0, 90, 255}}},
                    {"cmyk.tif", 20, 18, {{1, 1, 240, 0, 15, 255}, {7, 6, 165, 0, 90, 255}}},
                    {"g4.tif", 20, 18, {{1, 1, 255, 255, 255, 255}}},
                    {"alpha.tif", 20, 18, {{1, 1, 240, 240, 240, 127}, {7, 6, 165, 165, 165, 127}}},
                },
                {
                    {"cut-in-ifd.tif", "file ends inside the first directory",
                     "Seek error accessing TIFF directory"},
                    {"ifd-offset-past-end.tif", "first directory offset beyond the file",
                     "Seek error accessing TIFF directory"},
                },
                2);
}

}  // namespace
