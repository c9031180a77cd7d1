// Embedded ICC profiles: which readers hand them over, how pictures are
// brought to sRGB, and the transforms shared between threads.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "generation/formats/colour.h"
#include "generation/formats/formats.h"
#include "generation/formats/resample.h"
#include "tests/formats/icc_profiles.h"

namespace {

using namespace test_profiles;
using formats::Image;

// What Little CMS makes of one RGB colour in the profile, in sRGB.
std::array<int, 3> ToSrgb(const Bytes& icc, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t =
      cmsCreateTransform(in, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  const std::uint8_t px[3] = {r, g, b};
  std::uint8_t out[3] = {};
  cmsDoTransform(t, px, out, 1);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(in);
  return {out[0], out[1], out[2]};
}

Image Flat(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image img;
  img.Allocate(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, r, g, b);
  return img;
}

void ExpectPixel(const Image& img, int x, int y, std::array<int, 3> rgb, int tolerance,
                 const char* what) {
  const std::uint8_t* p = img.Row(y) + x * img.channels;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], rgb[c], tolerance) << what << " channel " << c;
}

TEST(Profiles, AttachedOnlyWhenTheyDescribeTheSamples) {
  const Bytes rgb = AdobeRgb();
  const Bytes grey = GreyGamma(2.2);
  Image img = Flat(2, 2, 10, 20, 30);
  formats::AttachProfile(img, grey, false);  // a grey profile on a colour picture
  EXPECT_FALSE(img.iccProfile);
  formats::AttachProfile(img, Bytes(rgb.begin(), rgb.begin() + 100),
                         false);  // shorter than a header
  EXPECT_FALSE(img.iccProfile);
  formats::AttachProfile(img, rgb, true);
  EXPECT_FALSE(img.iccProfile);
  formats::AttachProfile(img, rgb, false);
  ASSERT_TRUE(img.iccProfile);
  EXPECT_EQ(*img.iccProfile, rgb);
}

TEST(Profiles, ConvertedToSrgbAndDropped) {
  struct Case {
    const char* what;
    Bytes icc;
    bool grey;
    std::uint8_t in[3];
    std::array<int, 3> expected;
  };
  const Bytes adobe = AdobeRgb();
  Bytes unopenable = adobe;
  unopenable[128] = unopenable[129] = 0xFF;  // a tag count no profile has
  const Case cases[] = {
      {"Adobe RGB", adobe, false, {187, 42, 45}, ToSrgb(adobe, 187, 42, 45)},
      // Grey gamma 1.0: linear light 0.5 is sRGB 188.
      {"linear grey", GreyGamma(1.0), true, {128, 128, 128}, {188, 188, 188}},
      {"unopenable", unopenable, false, {187, 42, 45}, {187, 42, 45}},
  };
  for (const Case& c : cases) {
    Image img = Flat(3, 2, c.in[0], c.in[1], c.in[2]);
    formats::AttachProfile(img, c.icc, c.grey);
    ASSERT_TRUE(img.iccProfile) << c.what;
    formats::ConvertToSrgb(img);
    EXPECT_FALSE(img.iccProfile) << c.what;
    ExpectPixel(img, 2, 1, c.expected, 1, c.what);
  }
  EXPECT_GT(cases[0].expected[0] - 187, 20);  // the conversion matters
}

TEST(Profiles, ReducedPicturesKeepTheirProfile) {
  const Bytes adobe = AdobeRgb();
  Image img = Flat(40, 30, 187, 42, 45);
  formats::AttachProfile(img, adobe, false);
  Image small;
  formats::ResampleArea(img, small, 10, 7);
  ASSERT_TRUE(small.iccProfile);
  formats::ConvertToSrgb(small);
  ExpectPixel(small, 5, 3, ToSrgb(adobe, 187, 42, 45), 1, "reduced");
}

// Workers share one transform per profile; run under ThreadSanitizer too.
TEST(Profiles, OneTransformSharedByThreads) {
  const Bytes adobe = AdobeRgb();
  const auto first = formats::TransformToSrgb(adobe, formats::SampleLayout::Rgb);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, formats::TransformToSrgb(adobe, formats::SampleLayout::Rgb));
  EXPECT_FALSE(formats::TransformToSrgb(adobe, formats::SampleLayout::Cmyk));  // not a CMYK profile
  const std::array<int, 3> expected = ToSrgb(adobe, 187, 42, 45);
  std::vector<std::thread> workers;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Image img = Flat(64, 8, static_cast<std::uint8_t>(187 - (i & 1)), 42, 45);
        formats::AttachProfile(img, adobe, false);
        formats::ConvertToSrgb(img);
        if (std::abs(img.Row(7)[63 * 3] - expected[0]) > 2) ++wrong[t];
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// The cache of transforms keeps a digest of each profile, not the profile,
// and holds a bounded number of bytes: twenty pictures with distinct 2 MB
// profiles push the first out, while the latest stays shared.
TEST(Profiles, CacheBoundedByBytes) {
  Bytes big = AdobeRgb();
  big.resize(std::size_t{2} << 20, 0);
  std::vector<std::shared_ptr<const formats::ColourTransform>> made;
  for (int i = 0; i < 20; ++i) {
    big.back() = static_cast<std::uint8_t>(i);  // a distinct profile, same colours
    made.push_back(formats::TransformToSrgb(big, formats::SampleLayout::Rgb));
    ASSERT_TRUE(made.back()) << i;
  }
  EXPECT_EQ(formats::TransformToSrgb(big, formats::SampleLayout::Rgb), made.back());
  big.back() = 0;
  EXPECT_NE(formats::TransformToSrgb(big, formats::SampleLayout::Rgb), made.front());
}

// A Photoshop file: header, no colour data, image resources holding the
// profile (id 1039), no layers, raw planar channels.
Bytes Psd(int mode, int channels, const Bytes& icc, const Bytes& planes) {
  Bytes b = {'8', 'B',
             'P', 'S',
             0,   1,
             0,   0,
             0,   0,
             0,   0,
             0,   static_cast<std::uint8_t>(channels),
             0,   0,
             0,   2,
             0,   0,
             0,   2,
             0,   8,
             0,   static_cast<std::uint8_t>(mode),
             0,   0,
             0,   0};
  auto u32 = [](Bytes& v, std::uint32_t n) {
    v.insert(v.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                       static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  };
  Bytes res = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0};  // resolution, skipped
  u32(res, 2);
  res.insert(res.end(), {0, 0});
  res.insert(res.end(), {'8', 'B', 'I', 'M', 0x04, 0x0F, 0, 0});
  u32(res, static_cast<std::uint32_t>(icc.size()));
  res.insert(res.end(), icc.begin(), icc.end());
  if (icc.size() & 1) res.push_back(0);
  u32(b, static_cast<std::uint32_t>(res.size()));
  b.insert(b.end(), res.begin(), res.end());
  u32(b, 0);                  // no layers
  b.insert(b.end(), {0, 0});  // raw
  b.insert(b.end(), planes.begin(), planes.end());
  return b;
}

bool Read(formats::ReadFn read, const Bytes& file, Image& out) {
  formats::Source src;
  src.path = "picture";
  src.data = file;
  return read(src, out);
}

TEST(Profiles, PhotoshopResourceHandsOverTheProfile) {
  const Bytes adobe = AdobeRgb();
  Bytes planes;
  for (std::uint8_t v : {187, 42, 45}) planes.insert(planes.end(), 4, v);
  Image img;
  ASSERT_TRUE(Read(formats::ReadPsd, Psd(3, 3, adobe, planes), img));
  ASSERT_TRUE(img.iccProfile);
  formats::ConvertToSrgb(img);
  ExpectPixel(img, 1, 1, ToSrgb(adobe, 187, 42, 45), 1, "RGB PSD");
  // A CMYK document with an RGB profile: the profile does not fit, the inks
  // are converted as before (stored inverted: 255 is no ink).
  planes.clear();
  for (std::uint8_t v : {255, 0, 255, 255}) planes.insert(planes.end(), 4, v);
  ASSERT_TRUE(Read(formats::ReadPsd, Psd(4, 4, adobe, planes), img));
  EXPECT_FALSE(img.iccProfile);
  ExpectPixel(img, 0, 0, {255, 0, 255}, 0, "CMYK PSD");
}

}  // namespace
