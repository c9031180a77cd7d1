// HEIC and AVIF as phones and converters write them: grids of coded tiles
// read tile by tile, rotated, mirrored and cropped grids, and files that
// declare more than the memory limit allows, refused before decoding.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "generation/formats/formats.h"
#include "tests/formats/heif_files.h"

namespace {

using formats::Image;
using heif_files::Bytes;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kQuadrant[4] = {{220, 40, 40}, {40, 180, 60}, {40, 60, 200}, {240, 220, 40}};

// A flat tile of one of the four colours.
heif_files::Tile FlatTile(bool av1, int colour, int w = 64, int h = 48) {
  const Rgb c = kQuadrant[colour];
  const Bytes file = heif_files::Encode(w, h, av1, [c](int, int, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(c.r);
    p[1] = static_cast<std::uint8_t>(c.g);
    p[2] = static_cast<std::uint8_t>(c.b);
  });
  return heif_files::TileOf(file, w, h);
}

// Two by two tiles of 64 × 48, one colour each, cropped to 120 × 90.
heif_files::Grid Quadrants(bool av1) {
  heif_files::Grid g;
  g.av1 = av1;
  for (int i = 0; i < 4; ++i) g.tiles.push_back(FlatTile(av1, i));
  g.cells = {0, 1, 2, 3};
  g.rows = g.columns = 2;
  g.width = 120;
  g.height = 90;
  return g;
}

// Why the last Read failed.
formats::Reason lastReason;

bool Read(const Bytes& file, Image& out, int reduceTo = 0) {
  formats::Source src;
  src.path = "picture.heic";
  src.data = file;
  src.reduceToWidth = reduceTo;
  lastReason = {};
  src.reason = &lastReason;
  return formats::ReadFlattened(*formats::FindFormat(".heic"), src, out);
}

void ExpectColour(const Image& img, int x, int y, const Rgb& c, const std::string& what) {
  const std::uint8_t* p = img.Row(y) + x * 3;
  EXPECT_NEAR(p[0], c.r, 12) << what << " at " << x << "," << y;
  EXPECT_NEAR(p[1], c.g, 12) << what << " at " << x << "," << y;
  EXPECT_NEAR(p[2], c.b, 12) << what << " at " << x << "," << y;
}

// Quadrant i of the picture as shown, sampled near its centre.
void ExpectQuadrants(const Image& img, const int (&order)[4], const std::string& what) {
  for (int i = 0; i < 4; ++i) {
    ExpectColour(img, img.width * (1 + 2 * (i % 2)) / 4, img.height * (1 + 2 * (i / 2)) / 4,
                 kQuadrant[order[i]], what + " quadrant " + std::to_string(i));
  }
}

TEST(HeifGrid, TilesMakeThePictureWholeOrReduced) {
  for (bool av1 : {false, true}) {
    const std::string what = av1 ? "AVIF" : "HEIC";
    const Bytes file = heif_files::WriteGrid(Quadrants(av1));
    Image whole;
    ASSERT_TRUE(Read(file, whole)) << what;
    EXPECT_EQ(whole.width, 120) << what;
    EXPECT_EQ(whole.height, 90) << what;
    ExpectQuadrants(whole, {0, 1, 2, 3}, what);
    // Either side of the tiles' seam.
    ExpectColour(whole, 62, 10, kQuadrant[0], what);
    ExpectColour(whole, 65, 10, kQuadrant[1], what);
    Image small;
    ASSERT_TRUE(Read(file, small, 30)) << what;
    EXPECT_EQ(small.width, 30) << what;
    EXPECT_EQ(small.height, 22) << what;
    EXPECT_EQ(small.fullWidth, 120) << what;
    EXPECT_EQ(small.fullHeight, 90) << what;
    ExpectQuadrants(small, {0, 1, 2, 3}, what);
  }
}

TEST(HeifGrid, RotationMirrorAndCropInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<Bytes> transforms;
    int width, height;
    int order[4];
  };
  const Bytes rot90 = heif_files::detail::Box("irot", {1});   // a quarter turn anticlockwise
  const Bytes mirror = heif_files::detail::Box("imir", {1});  // left to right
  // The left 60 columns and top 45 rows as shown: the top-left tile's colour.
  heif_files::detail::Out c;
  c.u32(60).u32(1).u32(45).u32(1);
  c.u32(static_cast<std::uint32_t>(-30)).u32(1).u32(static_cast<std::uint32_t>(-45)).u32(2);
  const Bytes clap = heif_files::detail::Box("clap", c.b);
  const Case cases[] = {
      {"turned", {rot90}, 90, 120, {1, 3, 0, 2}},
      {"mirrored", {mirror}, 120, 90, {1, 0, 3, 2}},
      {"turned then mirrored", {rot90, mirror}, 90, 120, {3, 1, 2, 0}},
      {"cropped", {clap}, 60, 45, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    for (int reduceTo : {0, 30}) {
      heif_files::Grid g = Quadrants(false);
      g.transforms = k.transforms;
      Image img;
      const std::string what = std::string(k.what) + " width " + std::to_string(reduceTo);
      ASSERT_TRUE(Read(heif_files::WriteGrid(g), img, reduceTo)) << what;
      EXPECT_EQ(reduceTo == 0 ? img.width : img.fullWidth, k.width) << what;
      EXPECT_EQ(reduceTo == 0 ? img.height : img.fullHeight, k.height) << what;
      if (reduceTo > 0) {
        EXPECT_EQ(img.width, 30) << what;
      }
      ExpectQuadrants(img, k.order, what);
    }
  }
}

// Files whose boxes promise more than the memory limit allows are refused
// before anything is decoded, with the reason; a coded picture larger than
// its box says is stopped by its decoder as it would allocate.
TEST(HeifLimits, RefusedBeforeDecoding) {
  for (bool av1 : {false, true}) {
    const std::string what = av1 ? "AVIF" : "HEIC";
    const Bytes small = heif_files::Encode(64, 48, av1, [](int x, int, std::uint8_t* p) {
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x);
    });
    Bytes claims = small;
    heif_files::DeclareSize(claims, 16384, 16384);
    for (int reduceTo : {0, 200}) {
      Image img;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(Read(claims, img, reduceTo)) << what;
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << what;
      EXPECT_TRUE(lastReason.Is(formats::why::kOverBudget)) << what;
    }
    Bytes hides = heif_files::Encode(512, 512, av1, [](int x, int y, std::uint8_t* p) {
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x ^ y);
    });
    heif_files::DeclareSize(hides, 64, 64);
    Image img;
    EXPECT_FALSE(Read(hides, img, 32)) << what;
  }
}

}  // namespace
