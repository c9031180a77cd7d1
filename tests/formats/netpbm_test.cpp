/*
 * Checks the Netpbm reader three ways: files from netpbm and ImageMagick matched against a named
 * pattern, small files written here as strings whose first and last pixels are checked, and broken
 * files that must be refused with an exact reason. All decoding goes through Decode with
 * ReadNetpbm. String cases become bytes through Text, so a literal holding a zero byte needs the s
 * suffix to keep everything after that byte.
 */
#include "tests/formats/legacy_pattern.h"

using namespace legacy_test;
using namespace std::string_literals;
using formats::Image;
using formats::ReadNetpbm;

namespace {

// One fixture file, named relative to netpbm/, and the pattern it must show; the size checked is 7
// × 5 for every file.
struct FixtureCase {
  const char* file;
  Pattern pattern;
};

// Files written by netpbm (pnmtopnm, pnmdepth, pamstack) and ImageMagick; all 7 × 5.
const FixtureCase kFixtures[] = {
    {"plain.pbm", Pattern::Bits},         // P1 with a comment line
    {"plain.pgm", Pattern::Grey},         // P2
    {"plain.ppm", Pattern::Rgb},          // P3
    {"raw.pbm", Pattern::Bits},           // P4, rows padded to bytes
    {"raw.pgm", Pattern::Grey},           // P5
    {"raw.ppm", Pattern::Rgb},            // P6
    {"raw16.ppm", Pattern::Rgb},          // P6, maxval 65535
    {"rgba.pnm", Pattern::Rgba},          // P7 RGB_ALPHA
    {"convert_rgb16.pnm", Pattern::Rgb},  // P7 RGB, 16-bit
};

// Every fixture must decode; SCOPED_TRACE tags any failure with the file name.
TEST(Netpbm, ReadsFixtures) {
  for (const auto& c : kFixtures) {
    SCOPED_TRACE(c.file);
    Image img;
    ASSERT_TRUE(Decode(ReadNetpbm, ReadFixture(std::string("netpbm/") + c.file), img));
    ExpectPattern(img, c.pattern, 7, 5);
  }
}

// Copies each char of the string as one byte, zero bytes included, because the length comes from
// the std::string and not from a terminator.
std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// An inline file and what it must decode to: size, channel count (3 without alpha, 4 with) and two
// pixels.
struct TextCase {
  const char* what;
  std::string file;
  int width, height, channels;
  Px first, last;  // top-left and bottom-right pixels
};

// Worked values: maxval 1000 scales 500 to 127.5, rounded to 128, and 250 to 63.75, rounded to 64;
// maxval 65535 takes 0x8000 to 128; maxval 15 takes 5 to 85; in plain PBM 0 is white and 1 black,
// while PAM BLACKANDWHITE has 1 as white; 99 above maxval 10 becomes 255.
const TextCase kCases[] = {
    {"comments between every field",
     "P2#c\n#c2\n 2 #w\n1#h\n#m\n 4 # four\n0 4\n",
     2,
     1,
     3,
     {0, 0, 0, 255},
     {255, 255, 255, 255}},
    {"plain PBM digits without separators",
     "P1\n3 2\n010\n101",
     3,
     2,
     3,
     {255, 255, 255, 255},
     {0, 0, 0, 255}},
    {"maxval 1000 scaled",
     "P3 1 2 1000 1000 0 500 0 1000 250",
     1,
     2,
     3,
     {255, 0, 128, 255},
     {0, 255, 64, 255}},
    {"first of two concatenated pictures",
     std::string("P5 1 1 255\n") + '\x80' + "P5 2 2 255\n\1\2\3\4",
     1,
     1,
     3,
     {128, 128, 128, 255},
     {128, 128, 128, 255}},
    {"PAM greyscale with alpha",
     "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n"
     "\x10\x20\x30\x40",
     2,
     1,
     4,
     {16, 16, 16, 32},
     {48, 48, 48, 64}},
    {"PAM black and white (1 = white)",
     "P7\n# note\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n\x01\x00"s,
     2,
     1,
     3,
     {255, 255, 255, 255},
     {0, 0, 0, 255}},
    {"PAM greyscale, 16-bit",
     "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n\x80\x00"s,
     1,
     1,
     3,
     {128, 128, 128, 255},
     {128, 128, 128, 255}},
    {"PAM without tuple type goes by depth",
     "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 15\nENDHDR\n\x0f\x00\x05"s,
     1,
     1,
     3,
     {255, 0, 85, 255},
     {255, 0, 85, 255}},
    {"sample above maxval clamps",
     "P2 1 1 10 99",
     1,
     1,
     3,
     {255, 255, 255, 255},
     {255, 255, 255, 255}},
};

// Size and channels are asserted before pixels are read, because the last-pixel pointer is found
// by stepping back one pixel from the end of the buffer.
TEST(Netpbm, ReadsHeaderVariants) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Image img;
    ASSERT_TRUE(Decode(ReadNetpbm, Text(c.file), img));
    ASSERT_EQ(img.width, c.width);
    ASSERT_EQ(img.height, c.height);
    ASSERT_EQ(img.channels, c.channels);
    const std::uint8_t* first = img.pixels.data();
    const std::uint8_t* last = img.pixels.data() + img.pixels.size() - c.channels;
    // Checks the top-left and bottom-right pixels the same way; alpha is compared only for
    // four-channel images.
    for (const auto& [p, e] : {std::pair{first, c.first}, std::pair{last, c.last}}) {
      EXPECT_EQ(p[0], e.r);
      EXPECT_EQ(p[1], e.g);
      EXPECT_EQ(p[2], e.b);
      if (c.channels == 4) {
        EXPECT_EQ(p[3], e.a);
      }
    }
  }
}

// Each broken file must fail with exactly this reason; the trailing comments say what is wrong
// with each.
TEST(Netpbm, RejectsBrokenFiles) {
  ExpectAllBrokenFail(
      ReadNetpbm, "netpbm/broken",
      {
          {"truncated.ppm",
           "cut short after 111 of 116 bytes"},  // raw samples shorter than width × height
          {"truncated16.ppm",
           "cut short after 222 of 223 bytes"},  // 2-byte samples cut in the last one
          {"truncated_plain.pgm",
           "cut short: the data ends before the last row"},  // plain samples stop half way
          {"maxval_zero.pgm", "damaged header"},             // maxval 0
          {"maxval_big.pgm", "damaged header"},              // maxval 65536
          {"bad_magic.ppm", "no Netpbm signature"},          // "P8"
          {"bad_digit.pbm", "damaged data"},                 // plain PBM with a 2
          {"negative.ppm", "damaged header"},                // width "-1"
          {"huge.pgm",
           "declares 30000 × 30000 pixels, over the limit of 400000000 pixels"},  // 30000 × 30000
                                                                                  // from 100 bytes
          {"pam_no_endhdr.pnm", "damaged header"},          // PAM header never ends
          {"pam_depth_short.pnm", "damaged header"},        // RGB tuple type with depth 1
          {"no_space_after_maxval.pgm", "damaged header"},  // file ends right after the header
      });
}

}  // namespace
