// Progressive JPEGs reduced by 8 are read from their DC scans, plus the AC
// scans of components the decoder enlarges by its inverse DCT (the chroma of
// 4:2:0 files). Each variant is checked against the whole decode at 1/8
// followed by the area reduction, which is what the thumbnail run did
// before: the thumbnails must be the same, and so must baseline files and
// progressive files decoded at other scales.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generation/formats/formats.h"
#include "generation/formats/resample.h"

namespace {

using formats::Image;
using Bytes = std::vector<std::uint8_t>;

// A photograph stand-in: gradients, noise, and hard-edged coloured shapes
// that give the AC coefficients (and the chroma) real work.
Bytes Picture(int w, int h) {
  Bytes p(static_cast<std::size_t>(w) * h * 3);
  std::uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 27) - 16;
      int r = x * 255 / w, g = y * 255 / h, b = ((x ^ y) & 63) * 3;
      if ((x / 37 + y / 53) % 3 == 0) r = 250, g = 20;  // red blocks
      if ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < h * h / 9) b = 240, g = 200;
      std::uint8_t* q = p.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      q[0] = static_cast<std::uint8_t>(std::clamp(r + noise, 0, 255));
      q[1] = static_cast<std::uint8_t>(std::clamp(g + noise, 0, 255));
      q[2] = static_cast<std::uint8_t>(std::clamp(b + noise, 0, 255));
    }
  }
  return p;
}

enum class Script {
  Baseline,
  Standard,    // libjpeg's own: DC without its lowest bit, refined in scan 7 of 10
  FullDc,      // interleaved DC at full precision, then the AC bands
  SeparateDc,  // one DC scan per component, two low bits refined later
};

struct Variant {
  Script script;
  int quality;
  int hSamp, vSamp;  // luma sampling factors (chroma 1 × 1); 0: greyscale
};

std::string Name(const Variant& v) {
  const char* s[] = {"baseline", "standard", "full-dc", "separate-dc"};
  return std::string(s[static_cast<int>(v.script)]) + " q" + std::to_string(v.quality) +
         (v.hSamp == 0 ? " grey" : " " + std::to_string(v.hSamp) + "x" + std::to_string(v.vSamp));
}

Bytes Encode(const Bytes& rgb, int w, int h, const Variant& v, int orientation = 1) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (v.hSamp == 0) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, v.quality, TRUE);
  if (v.hSamp != 0) {
    cinfo.comp_info[0].h_samp_factor = v.hSamp;
    cinfo.comp_info[0].v_samp_factor = v.vSamp;
  }
  const int n = cinfo.num_components;
  std::vector<jpeg_scan_info> scans;
  auto scan = [&](std::initializer_list<int> comps, int ss, int se, int ah, int al) {
    jpeg_scan_info s{};
    s.comps_in_scan = static_cast<int>(comps.size());
    int i = 0;
    for (int c : comps) s.component_index[i++] = c;
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    scans.push_back(s);
  };
  switch (v.script) {
    case Script::Baseline:
      break;
    case Script::Standard:
      jpeg_simple_progression(&cinfo);
      break;
    case Script::FullDc:
      if (n == 3)
        scan({0, 1, 2}, 0, 0, 0, 0);
      else
        scan({0}, 0, 0, 0, 0);
      for (int c = 0; c < n; ++c) scan({c}, 1, 5, 0, 0);
      for (int c = 0; c < n; ++c) scan({c}, 6, 63, 0, 0);
      break;
    case Script::SeparateDc:
      for (int c = 0; c < n; ++c) scan({c}, 0, 0, 0, 2);
      for (int c = 0; c < n; ++c) scan({c}, 1, 63, 0, 1);
      for (int c = 0; c < n; ++c) scan({c}, 0, 0, 2, 1);
      for (int c = 0; c < n; ++c) scan({c}, 0, 0, 1, 0);
      for (int c = 0; c < n; ++c) scan({c}, 1, 63, 1, 0);
      break;
  }
  if (!scans.empty()) {
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  if (orientation != 1) {
    const JOCTET exif[] = {
        'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
        8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, static_cast<JOCTET>(orientation),
        0,   0,   0,   0,    0,    0};
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(rgb.data() + static_cast<std::size_t>(cinfo.next_scanline) * w * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buf, buf + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buf);
  return out;
}

// Turns a stored picture upright for an EXIF orientation (1-8).
Image Upright(const Image& in, int orientation) {
  const bool swap = orientation >= 5;
  Image out;
  out.Allocate(swap ? in.height : in.width, swap ? in.width : in.height, 3);
  const int w = in.width, h = in.height;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;
        default:
          break;
      }
      const std::uint8_t* p = in.Row(sy) + sx * 3;
      std::copy(p, p + 3, out.Row(y) + x * 3);
    }
  }
  return out;
}

// The previous thumbnail path: every scan decoded at 1/`denom`, the whole
// decoded picture turned upright, then reduced to the thumbnail.
Image WholeDecodeThenReduce(const Bytes& file, unsigned denom, int width, int orientation = 1) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  jpeg_start_decompress(&cinfo);
  Image whole;
  whole.Allocate(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = whole.Row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  const bool swap = orientation >= 5;
  const int fw = static_cast<int>(swap ? cinfo.image_height : cinfo.image_width);
  const int fh = static_cast<int>(swap ? cinfo.image_width : cinfo.image_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (orientation != 1) whole = Upright(whole, orientation);
  int tw = 0, th = 0;
  EXPECT_TRUE(formats::ReducedSize(fw, fh, width, true, tw, th));
  Image thumb;
  formats::ResampleArea(whole, thumb, tw, th);
  return thumb;
}

int MaxDifference(const Image& a, const Image& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
  }
  return worst;
}

Image Thumbnail(const Bytes& file, int width) {
  formats::Source src;
  src.data = file;
  src.reduceToWidth = width;
  Image got;
  EXPECT_TRUE(formats::ReadJpeg(src, got));
  return got;
}

TEST(JpegDcOnlyTest, MatchesTheWholeDecode) {
  constexpr int kW = 1024, kH = 680;
  const Bytes rgb = Picture(kW, kH);
  std::vector<Variant> variants;
  for (Script s : {Script::Baseline, Script::Standard, Script::FullDc, Script::SeparateDc}) {
    for (int q : {30, 60, 75, 90, 100}) {
      for (auto [hs, vs] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}, std::pair{0, 0}}) {
        variants.push_back({s, q, hs, vs});
      }
    }
  }
  // Thumbnail widths: 1/8 (128 wide) covers the first two, 1/4 the last.
  const int widths[] = {100, 120, 250};
  for (const Variant& v : variants) {
    const Bytes file = Encode(rgb, kW, kH, v);
    for (int width : widths) {
      const unsigned denom = width <= 128 ? 8 : width <= 256 ? 4 : 2;
      const Image expected = WholeDecodeThenReduce(file, denom, width);
      formats::Source src;
      src.data = file;
      src.reduceToWidth = width;
      Image got;
      const std::string what = Name(v) + " to " + std::to_string(width);
      ASSERT_TRUE(formats::ReadJpeg(src, got)) << what;
      ASSERT_EQ(got.width, expected.width) << what;
      ASSERT_EQ(got.height, expected.height) << what;
      ASSERT_EQ(got.fullWidth, kW) << what;
      ASSERT_EQ(got.fullHeight, kH) << what;
      EXPECT_EQ(MaxDifference(got, expected), 0) << what;
    }
  }
}

// The offsets of the scans (their SOS markers) of a JPEG file.
std::vector<std::size_t> ScanOffsets(const Bytes& file) {
  std::vector<std::size_t> scans;
  for (std::size_t i = 2; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) scans.push_back(i);
  }
  return scans;
}

// Only the scans that matter are read: garbage in the others, or a file that
// ends before them, gives the same thumbnail, from memory or from the open
// file. Scans: DC, then AC of luma, Cb and Cr twice over.
TEST(JpegDcOnlyTest, SkippedScansAreNeverRead) {
  constexpr int kW = 1600, kH = 1000;
  const Bytes rgb = Picture(kW, kH);
  for (auto [hs, vs] : {std::pair{1, 1}, std::pair{2, 2}}) {
    const Bytes file = Encode(rgb, kW, kH, {Script::FullDc, 75, hs, vs});
    const std::string what = hs == 1 ? "4:4:4" : "4:2:0";
    const Image intact = Thumbnail(file, 100);
    ASSERT_EQ(intact.width, 100) << what;
    const std::vector<std::size_t> scans = ScanOffsets(file);
    ASSERT_EQ(scans.size(), 7u) << what;
    // 4:4:4 is read from its DC alone; 4:2:0 needs its chroma AC scans.
    const std::vector<std::size_t> skipped =
        hs == 1 ? std::vector<std::size_t>{1, 2, 3, 4, 5, 6} : std::vector<std::size_t>{1, 4};
    Bytes garbled = file;
    for (std::size_t scan : skipped) {
      // The entropy-coded data, up to the next marker.
      for (std::size_t i = scans[scan] + 12; i + 1 < garbled.size(); ++i) {
        if (garbled[i] == 0xFF && garbled[i + 1] != 0 && (garbled[i + 1] & 0xF8) != 0xD0) break;
        if (garbled[i] != 0xFF && garbled[i - 1] != 0xFF)
          garbled[i] = static_cast<std::uint8_t>(i * 7 % 255);
      }
    }
    EXPECT_EQ(Thumbnail(garbled, 100).pixels, intact.pixels) << what;
    if (hs == 1) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(scans[1]));
      EXPECT_EQ(Thumbnail(cut, 100).pixels, intact.pixels) << what;
    }

    // The run hands JPEG readers the open file, positioned at its start.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(garbled.data(), 1, garbled.size(), f), garbled.size());
    std::rewind(f);
    formats::Source src;
    src.file = f;
    src.reduceToWidth = 100;
    Image fromFile;
    ASSERT_TRUE(formats::ReadJpeg(src, fromFile)) << what;
    std::fclose(f);
    EXPECT_EQ(fromFile.pixels, intact.pixels) << what;
  }
}

// Rotated and mirrored pictures are reduced in stored order and turned
// upright afterwards: the rounding of the two passes may then differ by one
// level from reducing the upright picture.
TEST(JpegDcOnlyTest, OrientedThumbnailsWithinOneLevel) {
  constexpr int kW = 1024, kH = 680;
  const Bytes rgb = Picture(kW, kH);
  for (int orientation = 2; orientation <= 8; ++orientation) {
    const Bytes file = Encode(rgb, kW, kH, {Script::Baseline, 90, 2, 2}, orientation);
    for (int width : {60, 150}) {
      const unsigned denom = width <= (orientation >= 5 ? 85 : 128) ? 8 : 4;
      const Image expected = WholeDecodeThenReduce(file, denom, width, orientation);
      formats::Source src;
      src.data = file;
      src.reduceToWidth = width;
      Image got;
      const std::string what =
          "orientation " + std::to_string(orientation) + " to " + std::to_string(width);
      ASSERT_TRUE(formats::ReadJpeg(src, got)) << what;
      ASSERT_EQ(got.width, expected.width) << what;
      ASSERT_EQ(got.height, expected.height) << what;
      EXPECT_LE(MaxDifference(got, expected), 1) << what;
    }
  }
}

}  // namespace
