// JPEG reader, size probe and encoder. The pictures are encoded here with
// libjpeg; EXIF segments are written by hand.
#include "generation/formats/jpeg.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "generation/formats/formats.h"
#include "tests/formats/fixture_check.h"

namespace {

namespace fs = std::filesystem;
using formats::Image;
using Bytes = std::vector<std::uint8_t>;

// An expected colour with one 0-255 value per component, held as ints so that EXPECT_NEAR can
// compare it against decoded bytes within a tolerance.
struct Rgb {
  int r, g, b;
};

// With the defaults, Encode writes a baseline, Huffman-coded file from interleaved RGB input,
// which libjpeg stores as YCbCr.
struct EncodeOptions {
  J_COLOR_SPACE in = JCS_RGB;      // sample layout of `pixels`
  J_COLOR_SPACE stored = JCS_RGB;  // colour space inside the file (JCS_YCbCr for RGB)
  bool adobe = true;               // keep libjpeg's Adobe marker for CMYK/YCCK
  bool progressive = false;
  bool arithmetic = false;
};

// Compresses `pixels` (w × h samples of `components` bytes each, row after row) into memory at
// quality 95, with libjpeg's standard error manager; `pixels` must hold at least w × h ×
// components bytes.
Bytes Encode(int w, int h, int components, const Bytes& pixels, const EncodeOptions& o = {}) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = components;
  cinfo.in_color_space = o.in;
  jpeg_set_defaults(&cinfo);
  // jpeg_set_defaults has already picked a stored colour space from in_color_space (YCbCr for RGB
  // input), so JCS_RGB here means keep that choice rather than store RGB.
  if (o.stored != JCS_RGB) jpeg_set_colorspace(&cinfo, o.stored);
  // jpeg_set_colorspace turns the Adobe marker on for CMYK and YCCK, so clearing it must come
  // after that call or it would be switched back on.
  if (!o.adobe) cinfo.write_Adobe_marker = FALSE;
  jpeg_set_quality(&cinfo, 95, TRUE);
  // No chroma subsampling: the colour tests look at small areas.
  for (int c = 0; c < cinfo.num_components; ++c) {
    // Every component gets 1 × 1 sampling, so chroma is never averaged across the quadrant edges
    // that the orientation test samples near.
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  // The progression script depends on the component count, so it is built only after the colour
  // space is final.
  if (o.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Each call writes one row, starting next_scanline × w × components bytes in; the const_cast
    // only satisfies libjpeg's non-const row type.
    JSAMPROW row = const_cast<JSAMPROW>(
        pixels.data() + static_cast<std::size_t>(cinfo.next_scanline) * w * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied out before the buffer is released; jpeg_mem_dest allocates that buffer
  // with malloc, hence std::free rather than delete.
  Bytes out(buf, buf + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buf);
  return out;
}

// Repeats one sample w × h times; the sample's length sets the channel count, so {100} gives a
// grey image and four values give CMYK.
Bytes Solid(int w, int h, std::initializer_list<std::uint8_t> sample) {
  Bytes p;
  p.reserve(static_cast<std::size_t>(w) * h * sample.size());
  for (int i = 0; i < w * h; ++i) p.insert(p.end(), sample);
  return p;
}

// 32 × 16: top-left red, top-right green, bottom-left blue, bottom-right white.
constexpr int kQw = 32, kQh = 16;
// Row-major RGB for a kQw × kQh picture whose four colours make each EXIF orientation
// distinguishable from the two top corners alone.
Bytes Quadrants() {
  Bytes p;
  for (int y = 0; y < kQh; ++y) {
    for (int x = 0; x < kQw; ++x) {
      const bool right = x >= kQw / 2, bottom = y >= kQh / 2;
      Rgb c = !bottom ? (right ? Rgb{0, 255, 0} : Rgb{255, 0, 0})
                      : (right ? Rgb{255, 255, 255} : Rgb{0, 0, 255});
      p.push_back(static_cast<std::uint8_t>(c.r));
      p.push_back(static_cast<std::uint8_t>(c.g));
      p.push_back(static_cast<std::uint8_t>(c.b));
    }
  }
  return p;
}

// Inserts an APP1 EXIF segment holding only the orientation tag after SOI.
Bytes WithExifOrientation(const Bytes& jpeg, int orientation, bool bigEndian) {
  // The TIFF body: byte-order mark, 42, and the offset 8 of the only IFD, which follows the 8-byte
  // header directly.
  Bytes tiff;
  auto put16 = [&](unsigned v) {
    if (bigEndian) {
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
      tiff.push_back(static_cast<std::uint8_t>(v));
    } else {
      tiff.push_back(static_cast<std::uint8_t>(v));
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto put32 = [&](std::uint32_t v) {
    if (bigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  tiff.push_back(bigEndian ? 'M' : 'I');
  tiff.push_back(bigEndian ? 'M' : 'I');
  put16(42);
  put32(8);
  // A SHORT value fills the first two bytes of its four-byte value field in either byte order, so
  // each entry writes its value and then two zero bytes.
  put16(2);  // two entries: a resolution unit first, then the orientation
  put16(0x0128);
  put16(3);
  put32(1);
  put16(2);
  put16(0);
  put16(0x0112);
  put16(3);
  put32(1);
  put16(static_cast<unsigned>(orientation));
  // The zero after the orientation pads its value field; the final zero word says no further IFD
  // follows.
  put16(0);
  put32(0);
  Bytes seg = {'E', 'x', 'i', 'f', 0, 0};
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two bytes but not the marker: 6 bytes of "Exif\0\0" plus a
  // 38-byte TIFF body give 44, so the length is 46.
  const std::size_t len = seg.size() + 2;
  // The segment goes between SOI (the input's first two bytes) and whatever followed it, so it
  // sits ahead of the JFIF header; the input must hold at least two bytes.
  Bytes out = {jpeg[0],
               jpeg[1],
               0xFF,
               0xE1,
               static_cast<std::uint8_t>(len >> 8),
               static_cast<std::uint8_t>(len)};
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Decodes through formats::ReadJpeg; `reduceTo` is the thumbnail width asked for, and 0 asks for
// the full picture.
bool Read(const Bytes& file, Image& out, int reduceTo = 0, bool keepRatio = true) {
  formats::Source src;
  src.path = "picture.jpg";
  src.data = {file.data(), file.size()};
  src.reduceToWidth = reduceTo;
  src.keepRatio = keepRatio;
  return formats::ReadJpeg(src, out);
}

// Checks the first three samples of pixel (x, y), stepping by img.channels so three- and
// four-channel images both work; a failed bound check ends only this helper, not the calling test.
void ExpectNear(const Image& img, int x, int y, Rgb want, const std::string& what,
                int tolerance = 12) {
  ASSERT_LT(x, img.width);
  ASSERT_LT(y, img.height);
  const std::uint8_t* p =
      img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * img.channels;
  EXPECT_NEAR(p[0], want.r, tolerance) << what << " red at " << x << "," << y;
  EXPECT_NEAR(p[1], want.g, tolerance) << what << " green at " << x << "," << y;
  EXPECT_NEAR(p[2], want.b, tolerance) << what << " blue at " << x << "," << y;
}

TEST(JpegTest, ColourSpacesAndCodings) {
  struct Case {
    const char* name;
    Bytes file;
    Rgb centre;
  };
  // Without the Adobe marker, samples are plain ink amounts: no cyan, full magenta and yellow, no
  // black, which is red; with the marker, a black of 128 (inverted) yields mid grey.
  const Case cases[] = {
      {"baseline RGB", Encode(16, 16, 3, Solid(16, 16, {200, 40, 90})), {200, 40, 90}},
      {"greyscale",
       Encode(16, 16, 1, Solid(16, 16, {100}), {JCS_GRAYSCALE, JCS_GRAYSCALE}),
       {100, 100, 100}},
      // Adobe CMYK stores inverted samples: 255 is no ink. This is pure red.
      {"CMYK, Adobe inverted",
       Encode(16, 16, 4, Solid(16, 16, {255, 0, 0, 255}), {JCS_CMYK, JCS_CMYK}),
       {255, 0, 0}},
      {"YCCK, Adobe inverted",
       Encode(16, 16, 4, Solid(16, 16, {255, 0, 0, 255}), {JCS_CMYK, JCS_YCCK}),
       {255, 0, 0}},
      {"CMYK without Adobe marker",
       Encode(16, 16, 4, Solid(16, 16, {0, 255, 255, 0}), {JCS_CMYK, JCS_CMYK, false}),
       {255, 0, 0}},
      {"CMYK half black",
       Encode(16, 16, 4, Solid(16, 16, {255, 255, 255, 128}), {JCS_CMYK, JCS_CMYK}),
       {128, 128, 128}},
      {"progressive",
       Encode(16, 16, 3, Solid(16, 16, {20, 180, 60}), {.progressive = true}),
       {20, 180, 60}},
      {"arithmetic",
       Encode(16, 16, 3, Solid(16, 16, {20, 60, 180}), {.arithmetic = true}),
       {20, 60, 180}},
      {"progressive arithmetic",
       Encode(16, 16, 3, Solid(16, 16, {90, 90, 30}), {.progressive = true, .arithmetic = true}),
       {90, 90, 30}},
  };
  // Whatever the stored colour space, the reader must hand back three-channel RGB at full size,
  // with the centre within 4 levels of the solid colour.
  for (const Case& c : cases) {
    Image img;
    ASSERT_TRUE(Read(c.file, img)) << c.name;
    EXPECT_EQ(img.width, 16) << c.name;
    EXPECT_EQ(img.height, 16) << c.name;
    EXPECT_EQ(img.channels, 3) << c.name;
    ExpectNear(img, 8, 8, c.centre, c.name, 4);
  }
}

TEST(JpegTest, ExifOrientationTurnsPictureUpright) {
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  struct Case {
    int orientation;
    int width, height;
    Rgb topLeft, topRight;
  };
  // Expected upright size and top corners for each orientation. For 6 the stored picture is turned
  // a quarter clockwise: stored bottom-left (blue) becomes top-left and stored top-left (red)
  // top-right, and 32 × 16 becomes 16 × 32.
  const Case cases[] = {
      {1, 32, 16, red, green},   {2, 32, 16, green, red},   {3, 32, 16, white, blue},
      {4, 32, 16, blue, white},  {5, 16, 32, red, blue},    {6, 16, 32, blue, red},
      {7, 16, 32, white, green}, {8, 16, 32, green, white},
  };
  const Bytes plain = Encode(kQw, kQh, 3, Quadrants());
  for (const Case& c : cases) {
    // Both byte orders are tried, since the reader must honour the II or MM mark when reading the
    // tag and its value.
    for (bool bigEndian : {false, true}) {
      const std::string what =
          "orientation " + std::to_string(c.orientation) + (bigEndian ? " MM" : " II");
      Image img;
      ASSERT_TRUE(Read(WithExifOrientation(plain, c.orientation, bigEndian), img)) << what;
      EXPECT_EQ(img.width, c.width) << what;
      EXPECT_EQ(img.height, c.height) << what;
      // The probes sit two pixels in from the edges, clear of the JPEG ringing where quadrants
      // meet, so the default tolerance of 12 holds.
      ExpectNear(img, 2, 2, c.topLeft, what);
      ExpectNear(img, img.width - 3, 2, c.topRight, what);
    }
  }
}

TEST(JpegTest, ReducedDecodeCoversTheThumbnail) {
  struct Case {
    int w, h, orientation;
    bool keepRatio;
    int outW, outH;  // upright decoded size: the thumbnail's, reduced while decoding
  };
  // With the ratio kept, the height is full height × 100 / full width, truncated: 3000 × 2000
  // gives 2000 × 100 / 3000 = 66.67, so 66.
  const Case cases[] = {
      {640, 480, 1, true, 100, 75},   {3000, 2000, 1, true, 100, 66},
      {1000, 300, 1, true, 100, 29},  {1000, 300, 1, false, 100, 100},
      {400, 1000, 1, true, 100, 249},  // 100 / 0.4 truncates to 249
      {480, 640, 6, true, 100, 75},    // upright 640 × 480
      {100, 80, 1, true, 100, 80},     // not wider than the target: full size
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " o" +
                             std::to_string(c.orientation) + (c.keepRatio ? " ratio" : " square");
    Bytes file = Encode(c.w, c.h, 3, Solid(c.w, c.h, {30, 120, 220}));
    if (c.orientation != 1) file = WithExifOrientation(file, c.orientation, false);
    Image full, reduced;
    ASSERT_TRUE(Read(file, full)) << what;
    ASSERT_TRUE(Read(file, reduced, 100, c.keepRatio)) << what;
    EXPECT_EQ(reduced.width, c.outW) << what;
    EXPECT_EQ(reduced.height, c.outH) << what;
    // fullWidth and fullHeight must equal the upright size of a full decode, so the reduced result
    // still reports the picture's real dimensions.
    EXPECT_EQ(reduced.fullWidth, full.width) << what;
    EXPECT_EQ(reduced.fullHeight, full.height) << what;
    ExpectNear(reduced, reduced.width / 2, reduced.height / 2, {30, 120, 220}, what, 4);
  }
}

TEST(JpegTest, RejectsDamagedFiles) {
  const Bytes good = Encode(32, 32, 3, Solid(32, 32, {1, 2, 3}));
  struct Case {
    const char* fault;
    Bytes file;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"SOI only", {0xFF, 0xD8}});
  cases.push_back({"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}});
  {
    // Find the SOF0 marker and zero the picture's size.
    Bytes b = good;
    // After FF C0 come a two-byte length and a precision byte, then height and width in two bytes
    // each, at i + 5 to i + 8; the bound keeps i + 8 inside the file.
    for (std::size_t i = 0; i + 9 < b.size(); ++i) {
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        b[i + 5] = b[i + 6] = b[i + 7] = b[i + 8] = 0;
        break;
      }
    }
    cases.push_back({"frame of 0 x 0", b});
  }
  {
    // Cut right after the start-of-scan header: no pixel data at all.
    Bytes b = good;
    for (std::size_t i = 0; i + 3 < b.size(); ++i) {
      if (b[i] == 0xFF && b[i + 1] == 0xDA) {
        // The SOS length counts itself but not the marker, so keeping i + 2 + length bytes leaves
        // the whole scan header and drops all entropy-coded data.
        b.resize(i + 2 + ((b[i + 2] << 8) | b[i + 3]));
        break;
      }
    }
    cases.push_back({"truncated before the scan data", b});
  }
  for (const Case& c : cases) {
    Image img;
    EXPECT_FALSE(Read(c.file, img)) << c.fault;
  }
  // Every prefix must fail or succeed cleanly, never crash.
  const Bytes progressive = Encode(24, 24, 3, Quadrants(), {.progressive = true});
  for (const Bytes* file : {&good, &progressive}) {
    // Every third prefix length is read, with an 8-pixel reduction so the reduced path is
    // exercised too; the result is ignored because only a crash or hang would count as a failure.
    for (std::size_t n = 0; n < file->size(); n += 3) {
      Image img;
      Read(Bytes(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(n)), img, 8);
    }
  }
}

class JpegFileTest : public ::testing::Test {
 protected:
  // A steady-clock count names the folder, so separate runs each get their own; TearDown removes
  // it whatever the test's outcome.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("galvora-jpeg-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Red and green rise by 4 per pixel, so w and h must stay at or below 64 to fit a byte; at (20,
// 15) the colour is (80, 60, 128), which the round trip checks.
Image Gradient(int w, int h) {
  Image img;
  img.Allocate(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.Set(x, y, static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128);
  return img;
}

Bytes Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(JpegFileTest, WritesProgressiveWithDefaultTables) {
  const fs::path target = dir_ / "thumb.jpg";
  std::string error;
  ASSERT_TRUE(formats::WriteJpegFile(Gradient(40, 30), 50, target.string(), &error)) << error;
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  const Bytes file = Slurp(target);
  bool sof2 = false, sof0 = false;
  // SOF2 marks a progressive frame and SOF0 a baseline one; the writer must produce only the
  // former.
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    sof2 |= file[i] == 0xFF && file[i + 1] == 0xC2;
    sof0 |= file[i] == 0xFF && file[i + 1] == 0xC0;
  }
  EXPECT_TRUE(sof2);
  EXPECT_FALSE(sof0);

  // The quantization tables are those libjpeg makes for quality 50.
  jpeg_compress_struct ref;
  jpeg_error_mgr refErr;
  ref.err = jpeg_std_error(&refErr);
  jpeg_create_compress(&ref);
  ref.in_color_space = JCS_RGB;
  ref.input_components = 3;
  jpeg_set_defaults(&ref);
  jpeg_set_quality(&ref, 50, TRUE);
  jpeg_decompress_struct dec;
  jpeg_error_mgr decErr;
  dec.err = jpeg_std_error(&decErr);
  jpeg_create_decompress(&dec);
  jpeg_mem_src(&dec, file.data(), static_cast<unsigned long>(file.size()));
  ASSERT_EQ(jpeg_read_header(&dec, TRUE), JPEG_HEADER_OK);
  EXPECT_TRUE(dec.progressive_mode);
  for (int t = 0; t < 2; ++t) {
    ASSERT_NE(dec.quant_tbl_ptrs[t], nullptr);
    for (int i = 0; i < DCTSIZE2; ++i) {
      EXPECT_EQ(dec.quant_tbl_ptrs[t]->quantval[i], ref.quant_tbl_ptrs[t]->quantval[i])
          << "table " << t << " entry " << i;
    }
  }
  jpeg_destroy_decompress(&dec);
  jpeg_destroy_compress(&ref);

  int w = 0, h = 0;
  ASSERT_TRUE(formats::ReadJpegSize(target.string(), w, h));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  Image back;
  ASSERT_TRUE(Read(file, back));
  ExpectNear(back, 20, 15, {80, 60, 128}, "round trip", 10);
}

TEST_F(JpegFileTest, ReplacesAnExistingFile) {
  const fs::path target = dir_ / "thumb.jpg";
  // A non-JPEG file already sits at the target; the write must replace it, which the size probe
  // then confirms.
  std::ofstream(target) << "old";
  ASSERT_TRUE(formats::WriteJpegFile(Gradient(8, 8), 90, target.string(), nullptr));
  int w = 0, h = 0;
  ASSERT_TRUE(formats::ReadJpegSize(target.string(), w, h));
  EXPECT_EQ(w, 8);
}

TEST_F(JpegFileTest, FailsWithAReason) {
  std::string error;
  // The parent folder does not exist, so the write fails and must say why.
  EXPECT_FALSE(
      formats::WriteJpegFile(Gradient(8, 8), 75, (dir_ / "missing" / "t.jpg").string(), &error));
  EXPECT_FALSE(error.empty());
  Image rgba;
  rgba.Allocate(4, 4, 4);
  error.clear();
  // A four-channel image is refused as well; afterwards the folder is empty, so neither failure
  // leaves a partial or temporary file behind.
  EXPECT_FALSE(formats::WriteJpegFile(rgba, 75, (dir_ / "t.jpg").string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(JpegFileTest, CommentIsFoundInTheFirstBytes) {
  const fs::path target = dir_ / "thumb.jpg";
  const std::string comment = "made by us; 12345 bytes";
  ASSERT_TRUE(formats::WriteJpegFile(Gradient(40, 30), 50, target.string(), nullptr, comment));
  std::string read;
  ASSERT_TRUE(formats::ReadJpegComment(target.string(), read));
  EXPECT_EQ(read, comment);
  // Without its COM segment, the file is byte for byte the one written
  // without a comment.
  Bytes cut = Slurp(target);
  // SOI takes 2 bytes and the JFIF APP0 segment 18 (marker plus a 16-byte length), so the COM
  // marker starts at byte 20.
  const std::size_t at = 20;  // after SOI and the JFIF header
  ASSERT_EQ(cut[at], 0xFF);
  ASSERT_EQ(cut[at + 1], 0xFE);
  // The COM segment is its marker, its two length bytes and the text, 4 + comment length bytes in
  // all.
  cut.erase(cut.begin() + at, cut.begin() + at + 4 + static_cast<std::ptrdiff_t>(comment.size()));
  const fs::path plain = dir_ / "plain.jpg";
  ASSERT_TRUE(formats::WriteJpegFile(Gradient(40, 30), 50, plain.string(), nullptr));
  EXPECT_EQ(cut, Slurp(plain));

  // None: a file without a comment, one whose comment comes after the frame
  // header, a file that is no JPEG, no file.
  ASSERT_TRUE(formats::WriteJpegFile(Gradient(8, 8), 50, target.string(), nullptr));
  EXPECT_FALSE(formats::ReadJpegComment(target.string(), read));
  Bytes late = Slurp(target);
  std::size_t sof = 2;
  while (late[sof + 1] != 0xC2) sof += 2 + ((late[sof + 2] << 8) | late[sof + 3]);
  const Bytes com = {0xFF, 0xFE, 0x00, 0x05, 'l', 'a', 't'};
  // A COM segment with length 5 (itself plus "lat") is put just after the frame header, where the
  // comment reader must no longer find it.
  late.insert(
      late.begin() + static_cast<std::ptrdiff_t>(sof) + 2 + ((late[sof + 2] << 8) | late[sof + 3]),
      com.begin(), com.end());
  std::ofstream(dir_ / "late.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(late.data()), static_cast<std::streamsize>(late.size()));
  EXPECT_FALSE(formats::ReadJpegComment((dir_ / "late.jpg").string(), read));
  std::ofstream(dir_ / "junk.jpg") << "not a picture";
  EXPECT_FALSE(formats::ReadJpegComment((dir_ / "junk.jpg").string(), read));
  EXPECT_FALSE(formats::ReadJpegComment((dir_ / "none.jpg").string(), read));

  // A comment longer than the encoder stores is refused.
  std::string error;
  // kMaxComment is the longest comment accepted; one byte more must fail with a reason.
  EXPECT_FALSE(formats::WriteJpegFile(Gradient(8, 8), 50, target.string(), &error,
                                      std::string(formats::kMaxComment + 1, 'x')));
  EXPECT_FALSE(error.empty());
}

TEST_F(JpegFileTest, SizeProbeReadsTheStoredSize) {
  const fs::path p = dir_ / "turned.jpg";
  const Bytes file = WithExifOrientation(Encode(kQw, kQh, 3, Quadrants()), 6, true);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  int w = 0, h = 0;
  // The probe reports the stored 32 × 16 even though orientation 6 would make a full read return
  // 16 × 32.
  ASSERT_TRUE(formats::ReadJpegSize(p.string(), w, h));
  EXPECT_EQ(w, kQw);
  EXPECT_EQ(h, kQh);
  std::ofstream(dir_ / "junk.jpg") << "not a picture";
  EXPECT_FALSE(formats::ReadJpegSize((dir_ / "junk.jpg").string(), w, h));
  EXPECT_FALSE(formats::ReadJpegSize((dir_ / "none.jpg").string(), w, h));
}

// Files written by other programs (ImageMagick), kept in tests/fixtures.
TEST(JpegTestFixtures, ReadsFilesFromOtherWriters) {
  CheckFixtures(
      "jpeg", formats::ReadJpeg,
      {
          {"cmyk-adobe.jpg", 16, 16, {{1, 1, 239, 0, 19, 255}, {7, 6, 152, 1, 101, 255}}},
          {"grey.jpg", 16, 16, {{1, 1, 239, 239, 239, 255}, {7, 6, 152, 152, 152, 255}}},
          {"progressive.jpg", 24, 16, {{1, 1, 154, 158, 22, 255}, {7, 6, 87, 61, 10, 255}}},
      },
      {
          {"cut-in-header.jpg", "file ends inside the tables, before any frame",
           "Premature end of JPEG file"},
          {"garbage-after-soi.jpg", "no marker after the start of image",
           "Premature end of JPEG file"},
      },
      3);
}

}  // namespace
