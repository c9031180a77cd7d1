// Pictures cut short in their pixel data: the readers whose libraries say
// where the data ended hand back the rows they read, the rest grey, and say
// "cut short: only the top N % could be read" with N the share of rows read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "generation/formats/formats.h"
#include "tests/formats/cut_pictures.h"

namespace {

namespace fs = std::filesystem;
using formats::Image;
using formats::Reason;

// How the run reads a picture: from its bytes, from the open file, reduced
// to a thumbnail's width while decoding.
struct Way {
  const char* name;
  bool file;
  int reduceToWidth;
};
constexpr Way kWays[] = {{"bytes", false, 0}, {"file", true, 0}, {"file, reduced", true, 16}};

bool Near(const std::uint8_t* p, const std::uint8_t (&rgb)[3], int tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(p[c] - rgb[c]) > tolerance) return false;
  }
  return true;
}

TEST(CutShortTest, ReadersGiveTheTopTheyReadAndSayHowMuch) {
  const fs::path dir = fs::temp_directory_path() / ("galvora-cut-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const cut_test::CutPicture& picture : cut_test::CutPictures()) {
    const fs::path path = dir / picture.name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.bytes.data()),
               static_cast<std::streamsize>(picture.bytes.size()));
    const formats::Format* format = formats::FindFormat(formats::LowerExtension(picture.name));
    ASSERT_NE(format, nullptr);
    for (const Way& way : kWays) {
      SCOPED_TRACE(picture.name + ", " + way.name);
      Image img;
      Reason reason;
      bool read = false;
      if (way.file) {
        read = formats::ReadFlattenedFile(*format, path.string(), way.reduceToWidth, true, img, 0,
                                          &reason);
      } else {
        formats::Source src;
        src.path = picture.name;
        src.data = picture.bytes;
        src.reason = &reason;
        read = formats::ReadFlattened(*format, src, img);
      }
      EXPECT_TRUE(read) << formats::ReasonText(reason, [](int) { return std::string(); });
      EXPECT_TRUE(reason.Is(formats::why::kReadInPart));
      if (!read || !reason.Is(formats::why::kReadInPart) || reason.values.size() != 1) continue;
      const int percent = std::stoi(reason.values[0]);
      // Cut at 55 % of the bytes: somewhat less than that of the rows.
      EXPECT_GT(percent, 25);
      EXPECT_LT(percent, 56);
      const bool reduced = way.reduceToWidth > 0 && format->Can(formats::kDecodesReduced);
      EXPECT_EQ(img.width, reduced ? way.reduceToWidth : cut_test::kWidth);
      if (reduced) continue;
      ASSERT_EQ(img.height, cut_test::kHeight);
      // The rows read are the picture's; the last row is grey.
      const std::uint8_t grey[3] = {formats::kMissingGrey, formats::kMissingGrey,
                                    formats::kMissingGrey};
      const std::uint8_t red[3] = {cut_test::kRed[0] + 8, cut_test::kRed[1] + 8,
                                   cut_test::kRed[2] + 8};
      const int rowsRead = cut_test::kHeight * percent / 100;
      for (int y = 0; y < rowsRead; ++y) {
        for (int x = 0; x < img.width; ++x) {
          ASSERT_TRUE(Near(img.At(x, y), red, 16)) << "row " << y << " of " << rowsRead;
        }
      }
      // Grey from the rows N + 1 % would need on (past a JPEG's last block
      // row, of which only the blocks before the cut are the picture's).
      const int greyFrom = (cut_test::kHeight * (percent + 1) + 99) / 100 + 16;
      for (int y : {greyFrom, img.height - 1}) {
        for (int x = 0; x < img.width; ++x) {
          ASSERT_TRUE(Near(img.At(x, y), grey, 2)) << "row " << y << ", x " << x;
        }
      }
    }
  }
  fs::remove_all(dir);
}

// The same files whole are read whole, with no reason; cut before any row,
// they cannot be read at all.
TEST(CutShortTest, WholeFilesAndFilesCutBeforeAnyRow) {
  for (const auto& [name, whole] :
       {std::pair<std::string, cut_test::Bytes>{"whole.jpg", cut_test::Jpeg()},
        {"whole.png", cut_test::Png()},
        {"whole.gif", cut_test::Gif()},
        {"whole.tif", cut_test::Tiff()}}) {
    SCOPED_TRACE(name);
    const formats::Format* format = formats::FindFormat(formats::LowerExtension(name));
    ASSERT_NE(format, nullptr);
    Image img;
    Reason reason;
    formats::Source src;
    src.path = name;
    src.data = whole;
    src.reason = &reason;
    EXPECT_TRUE(formats::ReadFlattened(*format, src, img));
    EXPECT_TRUE(reason.empty());
    // The first 80 bytes hold no whole row.
    const cut_test::Bytes head(whole.begin(), whole.begin() + 80);
    src.data = head;
    reason = {};
    EXPECT_FALSE(formats::ReadFlattened(*format, src, img));
    EXPECT_FALSE(reason.Is(formats::why::kReadInPart));
  }
}

}  // namespace
