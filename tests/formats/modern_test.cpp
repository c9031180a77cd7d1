// WebP, HEIC and AVIF files made by cwebp, img2webp, webpmux, heif-enc,
// libheif's encoder (for the stored orientations) and avifenc: each is a
// 64 × 48 picture of four patches, red top left, green top right, blue bottom
// left, yellow bottom right, some stored turned or mirrored.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "tests/formats/bombs.h"
#include "tests/formats/fixture_check.h"
#include "tests/formats/icc_profiles.h"

namespace {

struct Colour {
  int r, g, b;
};
constexpr Colour kRed{220, 40, 40}, kGreen{40, 180, 60}, kBlue{40, 60, 200}, kYellow{240, 220, 40},
    kWhite{255, 255, 255};

// Reads a fixture through the registry as the thumbnail run does: alpha over
// white, the colour profile converted.
bool ReadAsThumbnailSource(const std::string& file, formats::Image& out, int reduceTo = 0) {
  const std::string path = std::string(GALVORA_FIXTURES) + "/" + file;
  std::vector<std::uint8_t> bytes;
  if (!formats::LoadFileBytes(path, bytes)) return false;
  const formats::Format* format = formats::FindFormat(formats::LowerExtension(path));
  if (format == nullptr) return false;
  formats::Source src;
  src.path = path;
  src.data = bytes;
  src.reduceToWidth = reduceTo;
  if (!formats::ReadFlattened(*format, src, out)) return false;
  formats::ConvertToSrgb(out);
  return true;
}

// The upright picture's quadrant centres, in the order top left, top right,
// bottom left, bottom right.
void ExpectQuadrants(const std::string& file, const formats::Image& img, const Colour (&q)[4],
                     int tolerance) {
  const int xs[2] = {img.width / 4, img.width * 3 / 4};
  const int ys[2] = {img.height / 4, img.height * 3 / 4};
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* p = img.Row(ys[i / 2]) + xs[i % 2] * 3;
    EXPECT_NEAR(p[0], q[i].r, tolerance) << file << " quadrant " << i;
    EXPECT_NEAR(p[1], q[i].g, tolerance) << file << " quadrant " << i;
    EXPECT_NEAR(p[2], q[i].b, tolerance) << file << " quadrant " << i;
  }
}

struct Case {
  const char* file;
  int width, height;
  Colour quadrants[4];
};

TEST(ModernTypes, UprightPicturesOfTheRightSize) {
  const Case cases[] = {
      {"webp/lossy.webp", 64, 48, {kRed, kGreen, kBlue, kYellow}},
      {"webp/lossless.webp", 64, 48, {kRed, kGreen, kBlue, kYellow}},
      // Alpha 0 over the left quarter: white there, the patch beside it.
      {"webp/alpha.webp", 64, 48, {kWhite, kGreen, kWhite, kYellow}},
      // Two frames; the second is near black.
      {"webp/animated.webp", 64, 48, {kRed, kGreen, kBlue, kYellow}},
      // EXIF orientation 6: turned a quarter clockwise to be upright.
      {"webp/rotated6.webp", 48, 64, {kBlue, kRed, kYellow, kGreen}},
      {"heif/quad.heic", 64, 48, {kRed, kGreen, kBlue, kYellow}},
      {"heif/quad10.heic", 64, 48, {kRed, kGreen, kBlue, kYellow}},
      {"heif/rot6.heic", 48, 64, {kBlue, kRed, kYellow, kGreen}},
      {"heif/rot8-10.heic", 48, 64, {kGreen, kYellow, kRed, kBlue}},
      {"heif/quad.avif", 64, 48, {kRed, kGreen, kBlue, kYellow}},
      {"heif/quad10.avif", 64, 48, {kRed, kGreen, kBlue, kYellow}},
      // irot 1: a quarter turn anticlockwise.
      {"heif/rot90.avif", 48, 64, {kGreen, kYellow, kRed, kBlue}},
      // irot 3: three quarter turns anticlockwise; then imir 1, mirrored left
      // to right (libheif 1.15 mirrors only 8-bit pictures).
      {"heif/rot270-10.avif", 48, 64, {kBlue, kRed, kYellow, kGreen}},
      {"heif/rot270m8.avif", 48, 64, {kRed, kBlue, kGreen, kYellow}},
      {"heif/alpha.avif", 64, 48, {kWhite, kGreen, kWhite, kYellow}},
  };
  for (const Case& c : cases) {
    formats::Image img;
    ASSERT_TRUE(ReadAsThumbnailSource(c.file, img)) << c.file;
    EXPECT_EQ(img.width, c.width) << c.file;
    EXPECT_EQ(img.height, c.height) << c.file;
    if (img.width != c.width || img.height != c.height) continue;
    // Alpha patches are sampled inside the transparent quarter.
    if (c.quadrants[0].r == 255) {
      const std::uint8_t* p = img.Row(img.height / 4) + 4 * 3;
      EXPECT_NEAR(p[0], 255, 3) << c.file;
      EXPECT_NEAR(p[1], 255, 3) << c.file;
      EXPECT_NEAR(p[2], 255, 3) << c.file;
      const Colour q[4] = {kGreen, kGreen, kYellow, kYellow};
      const int xs = img.width * 3 / 4;
      for (int i = 0; i < 4; i += 2) {
        const std::uint8_t* s = img.Row(i == 0 ? img.height / 4 : img.height * 3 / 4) + xs * 3;
        EXPECT_NEAR(s[0], q[i].r, 12) << c.file;
        EXPECT_NEAR(s[1], q[i].g, 12) << c.file;
        EXPECT_NEAR(s[2], q[i].b, 12) << c.file;
      }
      continue;
    }
    ExpectQuadrants(c.file, img, c.quadrants, 12);
  }
}

// An AVIF whose nclx box says Display P3 primaries with the sRGB curve: its
// samples come out as the same colours in sRGB (computed here with Little CMS).
TEST(ModernTypes, NclxPrimariesAreHonoured) {
  const test_profiles::Bytes p3 = test_profiles::DisplayP3();
  cmsHPROFILE display = cmsOpenProfileFromMem(p3.data(), static_cast<cmsUInt32Number>(p3.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t =
      cmsCreateTransform(display, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  Colour expected[4];
  const Colour q[4] = {kRed, kGreen, kBlue, kYellow};
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t in[3] = {static_cast<std::uint8_t>(q[i].r),
                                static_cast<std::uint8_t>(q[i].g),
                                static_cast<std::uint8_t>(q[i].b)};
    std::uint8_t out[3];
    cmsDoTransform(t, in, out, 1);
    expected[i] = {out[0], out[1], out[2]};
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(display);
  cmsCloseProfile(srgb);
  // The P3 red lies outside sRGB: clipped, and far from the stored value.
  EXPECT_GT(expected[0].r - kRed.r, 10);

  formats::Image img;
  ASSERT_TRUE(ReadAsThumbnailSource("heif/p3.avif", img));
  ExpectQuadrants("p3.avif", img, expected, 10);
  EXPECT_FALSE(img.iccProfile);
}

// Reduced decodes still cover the thumbnail: WebP through libwebp's scaler,
// HEIC through the thumbnail stored in the file (320 × 240 of 640 × 480).
TEST(ModernTypes, ReducedDecodeCoversTheThumbnail) {
  formats::Image webp;
  ASSERT_TRUE(ReadAsThumbnailSource("webp/big.webp", webp, 100));
  EXPECT_EQ(webp.fullWidth, 640);
  EXPECT_EQ(webp.fullHeight, 480);
  EXPECT_EQ(webp.width, 160);  // 1/4
  EXPECT_EQ(webp.height, 120);
  ExpectQuadrants("big.webp", webp, {kRed, kGreen, kBlue, kYellow}, 12);

  formats::Image heic;
  ASSERT_TRUE(ReadAsThumbnailSource("heif/thumb.heic", heic, 100));
  EXPECT_EQ(heic.fullWidth, 640);
  EXPECT_EQ(heic.fullHeight, 480);
  EXPECT_EQ(heic.width, 320);
  ExpectQuadrants("thumb.heic", heic, {kRed, kGreen, kBlue, kYellow}, 12);
  // A thumbnail wider than the stored one asks for the picture itself,
  // reduced as it is decoded.
  ASSERT_TRUE(ReadAsThumbnailSource("heif/thumb.heic", heic, 400));
  EXPECT_EQ(heic.width, 400);
  EXPECT_EQ(heic.height, 300);
  EXPECT_EQ(heic.fullWidth, 640);
  ExpectQuadrants("thumb.heic", heic, {kRed, kGreen, kBlue, kYellow}, 12);
}

// An animation whose first frame covers the bottom-right quarter of its
// canvas: only that frame is decoded, scaled to its place in the
// thumbnail; the rest of the canvas is transparent, so white.
TEST(ModernTypes, FirstFrameScaledToItsPlace) {
  using bombs::detail::Put24;
  std::vector<std::uint8_t> red(32 * 24 * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) {
    red[i] = 220;
    red[i + 1] = 40;
    red[i + 2] = 40;
    red[i + 3] = 255;
  }
  std::uint8_t* encoded = nullptr;
  const std::size_t n = WebPEncodeLosslessRGBA(red.data(), 32, 24, 32 * 4, &encoded);
  const std::vector<std::uint8_t> still(encoded, encoded + n);
  WebPFree(encoded);
  std::vector<std::uint8_t> vp8x = {0x02, 0, 0, 0}, frame;
  Put24(vp8x, 64 - 1);
  Put24(vp8x, 48 - 1);
  for (std::uint32_t v : {16u, 12u, 31u, 23u, 100u}) Put24(frame, v);  // at 32, 24; 32 × 24
  frame.push_back(0);
  frame.insert(frame.end(), still.begin() + 12, still.end());
  std::vector<std::uint8_t> chunks = bombs::detail::Chunk("VP8X", vp8x);
  for (const auto& c :
       {bombs::detail::Chunk("ANIM", {0, 0, 0, 0, 0, 0}), bombs::detail::Chunk("ANMF", frame)}) {
    chunks.insert(chunks.end(), c.begin(), c.end());
  }
  std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
  for (int k = 0; k < 4; ++k)
    file.push_back(static_cast<std::uint8_t>((chunks.size() + 4) >> (8 * k)));
  file.insert(file.end(), {'W', 'E', 'B', 'P'});
  file.insert(file.end(), chunks.begin(), chunks.end());
  for (int reduceTo : {0, 16}) {
    formats::Source src;
    src.path = "animation.webp";
    src.data = file;
    src.reduceToWidth = reduceTo;
    formats::Image img;
    ASSERT_TRUE(formats::ReadFlattened(*formats::FindFormat(".webp"), src, img)) << reduceTo;
    EXPECT_EQ(img.width, reduceTo == 0 ? 64 : 16);
    EXPECT_EQ(img.height, reduceTo == 0 ? 48 : 12);
    EXPECT_EQ(img.fullWidth, reduceTo == 0 ? 0 : 64);
    ExpectQuadrants("animation", img, {kWhite, kWhite, kWhite, kRed}, 3);
  }
}

TEST(ModernTypes, DamagedFilesFail) {
  CheckFixtures(
      "webp", formats::ReadWebp, {},
      {
          {"truncated.webp", "VP8 data cut short", "cut short after 81 of 136 bytes"},
          {"animated-truncated.webp", "second frame cut short", "cut short after 133 of 190 bytes"},
          {"bad-signature.webp", "lossless stream without its signature byte",
           "damaged compressed data"},
      },
      0);
  CheckFixtures(
      "heif", formats::ReadHeif, {},
      {
          {"truncated.heic", "boxes cut short", "Invalid input: No 'meta' box"},
          {"truncated.avif", "AV1 data cut short",
           "Invalid input: Unexpected end of file: Extent in iloc box references data outside of "
           "file bounds (points to file position 282)"},
          {"no-primary.heic", "primary item names no item", "Invalid input: No 'meta' box"},
      },
      0);
}

}  // namespace
