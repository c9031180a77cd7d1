// PFS First Publisher art reader: a file from ImageMagick, hand-built files,
// and files whose size does not match their header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generation/formats/formats.h"
#include "tests/formats/mono_check.h"
#include "tests/formats/reason_check.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::Image;

Bytes Load(const std::string& name) {
  Bytes b;
  // EXPECT is used rather than ASSERT, so a missing fixture gives empty bytes and the case then
  // fails in the reader.
  EXPECT_TRUE(formats::LoadFileBytes(std::string(GALVORA_FIXTURES) + "/art/" + name, b)) << name;
  return b;
}

bool Decode(const Bytes& bytes, Image& img) {
  formats::Source src;
  src.path = "test.art";
  src.data = bytes;
  return formats::ReadArt(src, img);
}

// The 37 × 21 picture given to `convert m.pbm ART:m.art`: black where
// x·y % 7 == 0 or x == y.
bool PatternBlack(int x, int y) { return (x * y) % 7 == 0 || x == y; }
bool Checker(int x, int y) { return (x + y) % 2 == 0; }

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Header 0, w, 0, h; rows padded to 16 bits; 1 = white.
Bytes Art(int w, int h, bool (*black)(int, int)) {
  Bytes b;
  Put16(b, 0);
  Put16(b, w);
  Put16(b, 0);
  Put16(b, h);
  // Rows are padded to a multiple of 16 bits: width 37 needs 48 bits, which is 6 bytes, width 1
  // still takes 2 bytes, and width 32 takes exactly 4.
  const int rowBytes = (w + 15) / 16 * 2;
  for (int y = 0; y < h; ++y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < w; ++x) {
      // Rows start zeroed, so black pixels need no write. White pixels set their bit, most
      // significant bit first; for example, x = 9 sets 0x40 in byte 1.
      if (!black(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

TEST(ArtReader, ReadsFiles) {
  struct Case {
    const char* name;
    Bytes bytes;
    int width, height;
    bool (*black)(int, int);
  };
  const Case cases[] = {
      {"ImageMagick", Load("imagemagick.art"), 37, 21, PatternBlack},
      {"width a multiple of 16", Art(32, 3, Checker), 32, 3, Checker},
      {"width 1", Art(1, 5, Checker), 1, 5, Checker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img;
    ASSERT_TRUE(Decode(c.bytes, img));
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    EXPECT_EQ(img.channels, 3);
    EXPECT_EQ(Mismatches(img, c.black), 0);
  }
}

struct BrokenCase {
  const char* file;
  const char* fault;
  const char* reason;
};

// The expected sizes follow the 37 × 21 fixture: 8 header bytes plus 21 rows of 6 bytes make 134.
// One extra byte gives 135, and a missing last row gives 128.
const BrokenCase kBroken[] = {
    {"broken/one-byte-extra.art", "file one byte longer than the header promises",
     "135 bytes, not the 134 its header promises"},
    {"broken/truncated.art", "last row missing", "128 bytes, not the 134 its header promises"},
    {"broken/zero-height.art", "height 0 with only the header",
     "declares a picture of 37 × 0 pixels"},
    {"broken/short-header.art", "fewer than 8 bytes", "cut short after 6 of 8 bytes"},
};

TEST(ArtReader, RejectsBrokenFiles) {
  for (const BrokenCase& c : kBroken) {
    // Each reason is compared as exact text, and the failure message names the fault the file was
    // built to show.
    EXPECT_EQ(FailureReason(formats::ReadArt, Load(c.file), c.file), c.reason)
        << c.file << ": " << c.fault;
  }
}

}  // namespace
