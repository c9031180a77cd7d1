// GIF reader: GIFs written here with giflib, then read back, cut and garbled.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generation/formats/formats.h"
#include "tests/formats/fixture_check.h"

namespace {

using formats::Image;
using Bytes = std::vector<std::uint8_t>;

// giflib output callback: UserData is the Bytes vector handed to EGifOpen, so each chunk the
// encoder emits is appended there, and returning size reports the whole chunk as written.
int WriteBytes(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// Colours 0 red, 1 green, 2 blue, 3 white.
ColorMapObject* FourColours(bool swapped = false) {
  GifColorType c[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // Exchanging entries 0 and 2 gives the local map blue at index 0, which is how the local colour
  // map case tells the two tables apart.
  if (swapped) std::swap(c[0], c[2]);
  return GifMakeMapObject(4, c);
}

// One image to write. transparent of -1 writes no graphics control extension, and indices holds
// one colour index per pixel.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlace = false;
  bool localMap = false;
  int transparent = -1;
  std::vector<std::uint8_t> indices;  // width × height, rows top-down
};

// Writes a GIF89 stream holding a screen with the four-colour global map, an optional graphics
// control extension, then one image. The extension has to come before the image descriptor so that
// it applies to that image.
Bytes WriteGif(int screenW, int screenH, const Frame& f) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteBytes, &err);
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = FourColours();
  EGifPutScreenDesc(gif, screenW, screenH, 8, 0, global);
  if (f.transparent >= 0) {
    // Graphics control block: packed byte 1 sets only the transparent-colour flag, delay 0, then
    // the transparent index.
    GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  }
  ColorMapObject* local = f.localMap ? FourColours(true) : nullptr;
  EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
  std::vector<int> order;
  if (f.interlace) {
    // The four interlace passes emit rows in file order. For height 10 that is 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
  } else {
    for (int y = 0; y < f.height; ++y) order.push_back(y);
  }
  for (int y : order) {
    // Copies row y out of the row-major indices. Lines are fed in file order, so an interlaced
    // file holds its rows shuffled.
    std::vector<GifPixelType> line(f.indices.begin() + y * f.width,
                                   f.indices.begin() + (y + 1) * f.width);
    EGifPutLine(gif, line.data(), f.width);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(global);
  if (local != nullptr) GifFreeMapObject(local);
  return out;
}

// Wraps the bytes in a Source named as a .gif and returns what ReadGif reports.
bool Read(const Bytes& file, Image& out) {
  formats::Source src;
  src.path = "picture.gif";
  src.data = {file.data(), file.size()};
  return formats::ReadGif(src, out);
}

struct Pixel {
  int x, y;
  std::uint8_t r, g, b, a;
};

// For example, Rows(3, 4) gives rows red, green, blue, white, which is what the plain case
// samples.
Frame Rows(int w, int h) {  // row y has colour y % 4
  Frame f;
  f.width = w;
  f.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.indices.push_back(static_cast<std::uint8_t>(y % 4));
  return f;
}

TEST(GifTest, ReadsFirstFrameOnTheScreen) {
  struct Case {
    const char* name;
    Bytes file;
    int width, height, channels;
    std::vector<Pixel> pixels;
  };
  Frame plain = Rows(3, 4);
  Frame interlaced = Rows(2, 10);
  interlaced.interlace = true;
  Frame local = Rows(2, 2);
  local.localMap = true;
  Frame transparent = Rows(2, 2);
  transparent.transparent = 1;
  Frame offset = Rows(2, 2);
  offset.left = 1;
  offset.top = 2;
  // At (2, 1), a 4 × 4 frame exactly fills a 6 × 5 screen, so giflib accepts it before the screen
  // is shrunk.
  Frame tooBig = Rows(4, 4);
  tooBig.left = 2;
  tooBig.top = 1;

  // A frame reaching past the screen: write a large screen, then shrink it.
  Bytes clipped = WriteGif(6, 5, tooBig);
  // The screen width and height are little-endian 16-bit fields at bytes 6 and 8, right after the
  // 6-byte signature. Their high bytes are already 0, so this declares a 4 × 3 screen, and the
  // frame now runs past the right and bottom edges.
  clipped[6] = 4;  // screen width
  clipped[8] = 3;  // screen height

  // Each pixel is x, y, r, g, b, a. Screen pixels the frame does not cover, and pixels with the
  // transparent index, read as alpha 0. In the offset case, (3, 4) lies right of the frame's
  // columns 1–2.
  const std::vector<Case> cases = {
      {"plain",
       WriteGif(3, 4, plain),
       3,
       4,
       3,
       {{0, 0, 255, 0, 0, 255}, {2, 1, 0, 255, 0, 255}, {1, 3, 255, 255, 255, 255}}},
      {"interlaced rows come back in order",
       WriteGif(2, 10, interlaced),
       2,
       10,
       3,
       {{0, 0, 255, 0, 0, 255},
        {0, 1, 0, 255, 0, 255},
        {0, 2, 0, 0, 255, 255},
        {0, 3, 255, 255, 255, 255},
        {1, 5, 0, 255, 0, 255},
        {1, 9, 0, 255, 0, 255}}},
      {"local colour map",
       WriteGif(2, 2, local),
       2,
       2,
       3,
       {{0, 0, 0, 0, 255, 255}, {0, 1, 0, 255, 0, 255}}},
      {"transparent index",
       WriteGif(2, 2, transparent),
       2,
       2,
       4,
       {{0, 0, 255, 0, 0, 255}, {1, 1, 0, 0, 0, 0}}},
      {"frame at an offset",
       WriteGif(4, 5, offset),
       4,
       5,
       4,
       {{0, 0, 0, 0, 0, 0}, {1, 2, 255, 0, 0, 255}, {2, 3, 0, 255, 0, 255}, {3, 4, 0, 0, 0, 0}}},
      {"frame clipped to the screen",
       clipped,
       4,
       3,
       4,
       {{1, 1, 0, 0, 0, 0}, {2, 1, 255, 0, 0, 255}, {3, 2, 0, 255, 0, 255}}},
  };
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(Read(c.file, img)) << c.name;
    ASSERT_EQ(img.width, c.width) << c.name;
    ASSERT_EQ(img.height, c.height) << c.name;
    ASSERT_EQ(img.channels, c.channels) << c.name;
    for (const Pixel& p : c.pixels) {
      const std::uint8_t* q =
          img.pixels.data() + (static_cast<std::size_t>(p.y) * img.width + p.x) * img.channels;
      // Three-channel images count as opaque. When alpha is 0 the colour bytes are not compared.
      const int a = img.channels == 4 ? q[3] : 255;
      EXPECT_EQ(a, p.a) << c.name << " at " << p.x << "," << p.y;
      if (a == 0) continue;
      EXPECT_EQ(q[0], p.r) << c.name << " at " << p.x << "," << p.y;
      EXPECT_EQ(q[1], p.g) << c.name << " at " << p.x << "," << p.y;
      EXPECT_EQ(q[2], p.b) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

TEST(GifTest, RejectsDamagedFiles) {
  const Bytes good = WriteGif(8, 8, Rows(8, 8));
  struct Case {
    const char* fault;
    Bytes file;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"signature only", {'G', 'I', 'F', '8', '9', 'a'}},
      {"not a GIF", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"screen descriptor but no image", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
      {"image data cut in half",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
  };
  for (const Case& c : cases) {
    Image img;
    EXPECT_FALSE(Read(c.file, img)) << c.fault;
  }
}

// Cut at every length and garble every byte: each read must end cleanly.
TEST(GifTest, CutAndGarbledInputsNeverCrash) {
  Frame f = Rows(5, 7);
  f.interlace = true;
  f.transparent = 2;
  f.localMap = true;
  const Bytes good = WriteGif(6, 6, f);
  // Every prefix is tried, from empty to the whole file. Any prefix that still reads must report
  // the full screen width of 6.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    Image img;
    const bool ok = Read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), img);
    if (ok) {
      EXPECT_EQ(img.width, 6);
    }
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (std::uint8_t v : {0x00, 0xFF, 0x80}) {
      Bytes b = good;
      // With 0x00, the byte is XORed with itself and becomes zero; 0xFF inverts it, and 0x80 flips
      // its top bit. The result of Read is ignored, since the test only requires that it returns.
      b[i] ^= v ? v : b[i];
      Image img;
      Read(b, img);
    }
  }
}

// Files written by other programs (ImageMagick), kept in tests/fixtures.
TEST(GifTestFixtures, ReadsFilesFromOtherWriters) {
  CheckFixtures("gif", formats::ReadGif,
                {
                    {"interlaced.gif", 10, 9, {{1, 1, 223, 0, 32, 255}, {7, 6, 64, 0, 191, 255}}},
                    {"transparent.gif", 10, 9, {{1, 1, 255, 0, 0, 255}, {7, 6, 0, 0, 0, 0}}},
                },
                {
                    {"cut-in-data.gif", "file ends inside the first frame's data",
                     "No screen descriptor detected"},
                    {"no-image.gif", "screen descriptor and nothing after it",
                     "No screen descriptor detected"},
                },
                0);
}

}  // namespace
