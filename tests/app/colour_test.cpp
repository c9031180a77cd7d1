// Colour-managed thumbnails: pictures of four flat patches stored in other
// colour spaces, with their profiles made here by Little CMS, give thumbnails
// whose patches are the sRGB colours, and no thumbnail carries a profile.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <cmath>
#include <filesystem>

#include "generation/Generation.h"
#include "generation/formats/formats.h"
#include "tests/app/app_fixture.h"
#include "tests/formats/icc_profiles.h"
#include "ui/MainWindow.h"
#include "ui/OptionsWindow.h"
#include "ui/RunState.h"
#include "ui/RunWindows.h"

namespace fs = std::filesystem;

namespace {

using namespace test_profiles;
constexpr int kW = 400, kH = 300;
// The patches in sRGB: top left, top right, bottom left, bottom right.
constexpr std::uint8_t kPatches[4][3] = {
    {220, 40, 40}, {40, 180, 60}, {40, 60, 200}, {200, 200, 200}};

// A printer whose inks give, for CMYK ink amounts, the sRGB colour
// ((1 - c)(1 - k))^1.6 per channel: far from the naive (1 - c)(1 - k).
constexpr double kInkGamma = 1.6;

int InkSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  double rgb[3];
  const double k = in[3] / 65535.0;
  for (int c = 0; c < 3; ++c) rgb[c] = std::pow((1 - in[c] / 65535.0) * (1 - k), kInkGamma);
  cmsCIELab lab;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

Bytes CmykProfile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, labProfile, TYPE_Lab_DBL,
                                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, InkSampler, toLab, 0);
  // Curves on both sides of the table: the stored form needs them.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(lut, cmsAT_END, clut);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(p, cmsSigAToB0Tag, lut);
  cmsPipelineFree(lut);
  cmsDeleteTransform(toLab);
  cmsCloseProfile(labProfile);
  cmsCloseProfile(srgb);
  return SaveProfile(p);
}

// ProPhoto RGB, its gamma curve in a table, its description long enough to
// need two JPEG segments.
Bytes ProPhoto() {
  return RgbProfile(kD50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 1.8,
                    4096, std::string(40000, 'P'));
}

// The patches converted from sRGB into the profile's RGB.
Bytes PatchColours(const Bytes& icc) {
  Bytes out(12);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE target = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHTRANSFORM t =
      cmsCreateTransform(srgb, TYPE_RGB_8, target, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  EXPECT_NE(t, nullptr);
  if (t != nullptr) cmsDoTransform(t, kPatches, out.data(), 4);
  cmsDeleteTransform(t);
  cmsCloseProfile(target);
  cmsCloseProfile(srgb);
  return out;
}

// Four patches of the given colours (`components` samples each).
Bytes Patches(const Bytes& colours, int components) {
  Bytes px(static_cast<std::size_t>(kW) * kH * components);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int patch = (x >= kW / 2 ? 1 : 0) + (y >= kH / 2 ? 2 : 0);
      std::copy_n(colours.begin() + patch * components, components,
                  px.begin() + (static_cast<std::size_t>(y) * kW + x) * components);
    }
  }
  return px;
}

void WriteProfiledJpeg(const std::string& path, const Bytes& pixels, int components,
                       const Bytes& icc) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = components;
  c.in_color_space = components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (!icc.empty()) jpeg_write_icc_profile(&c, icc.data(), static_cast<unsigned>(icc.size()));
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(c.next_scanline) *
                                                            kW * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void WritePngWithProfile(const std::string& path, const Bytes& pixels, const Bytes& icc) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_iCCP(png, info, "Adobe RGB", PNG_COMPRESSION_TYPE_BASE, icc.data(),
               static_cast<png_uint_32>(icc.size()));
  png_write_info(png, info);
  for (int y = 0; y < kH; ++y)
    png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * kW * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Inverted CMYK (as Adobe writes it, 255 = no ink) for the patches through
// the ink model: c = m = y chosen per channel, the grey patch in black ink.
Bytes InkPatches() {
  Bytes inks;
  for (int p = 0; p < 4; ++p) {
    double n[3];
    for (int c = 0; c < 3; ++c) n[c] = std::pow(kPatches[p][c] / 255.0, 1 / kInkGamma);
    if (p == 3) {  // no colour ink, the rest in black
      inks.insert(inks.end(), {255, 255, 255, static_cast<std::uint8_t>(std::lround(255 * n[0]))});
    } else {
      for (double v : n) inks.push_back(static_cast<std::uint8_t>(std::lround(255 * v)));
      inks.push_back(255);
    }
  }
  return inks;
}

}  // namespace

TEST_F(AppTest, ThumbnailsOfProfiledPicturesAreSrgb) {
  InstallLanguages();
  StartProgram();
  const std::string folder = MakeFolder("profiled");
  const Bytes srgbPatches(&kPatches[0][0], &kPatches[0][0] + 12);

  const Bytes prophoto = ProPhoto();
  ASSERT_GT(prophoto.size(), 65519u);  // more than one APP2 segment
  WriteProfiledJpeg(folder + "prophoto.jpg", Patches(PatchColours(prophoto), 3), 3, prophoto);
  const Bytes adobe = AdobeRgb();
  WritePngWithProfile(folder + "adobe.png", Patches(PatchColours(adobe), 3), adobe);
  const Bytes p3 = DisplayP3();
  WriteProfiledJpeg(folder + "p3.jpg", Patches(PatchColours(p3), 3), 3, p3);
  WriteProfiledJpeg(folder + "cmyk.jpg", Patches(InkPatches(), 4), 4, CmykProfile());
  Bytes damaged = adobe;
  damaged[128] = damaged[129] = 0xFF;  // a tag count no profile has
  WriteProfiledJpeg(folder + "damaged.jpg", Patches(srgbPatches, 3), 3, damaged);

  for (int i = 0; i < optionsWindow->typeList->RowCount(); ++i) {
    optionsWindow->typeList->SetChecked(i, true);
  }
  optionsWindow->folderTree->SetSelectedPath(folder);
  GenerateThumbnails();
  EXPECT_EQ(mainWindow->errorCountLabel->text().toInt(), 0);

  for (const char* name : {"prophoto.jpg", "adobe.png", "p3.jpg", "cmyk.jpg", "damaged.jpg"}) {
    const std::string thumb = folder + "Smallprev/Small" + name + ".jpg";
    Bytes bytes;
    ASSERT_TRUE(formats::LoadFileBytes(thumb, bytes)) << name;
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("ICC_PROFILE"),
                          std::end("ICC_PROFILE") - 1),
              bytes.end())
        << name;
    formats::Source src;
    src.path = thumb;
    src.data = bytes;
    formats::Image img;
    ASSERT_TRUE(formats::ReadJpeg(src, img)) << name;
    ASSERT_EQ(img.width, 100) << name;
    ASSERT_EQ(img.height, 75) << name;
    for (int p = 0; p < 4; ++p) {
      const int x = p % 2 == 0 ? 25 : 75;
      const int y = p < 2 ? 18 : 56;
      const std::uint8_t* px = img.Row(y) + x * 3;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(px[c], kPatches[p][c], 10) << name << " patch " << p << " channel " << c;
      }
    }
  }
}
