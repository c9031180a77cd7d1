// The eight EXIF/TIFF orientations of a stored 3 × 2 picture whose pixel
// (x, y) is red x * 80, green y * 80, blue 50: what the upright picture shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "generation/formats/image.h"

struct UprightCase {
  int orientation;
  int width, height;  // upright
  int x0, y0;         // the stored pixel shown at upright (0, 0)
  int x1, y1;         // the stored pixel shown at upright (1, 0)
};

inline constexpr UprightCase kUprightCases[] = {
    {1, 3, 2, 0, 0, 1, 0},  // as stored
    {2, 3, 2, 2, 0, 1, 0},  // mirrored left to right
    {3, 3, 2, 2, 1, 1, 1},  // half a turn
    {4, 3, 2, 0, 1, 1, 1},  // mirrored top to bottom
    {5, 2, 3, 0, 0, 0, 1},  // transposed
    {6, 2, 3, 0, 1, 0, 0},  // stored a quarter turn anticlockwise
    {7, 2, 3, 2, 1, 2, 0},  // transversed
    {8, 2, 3, 2, 0, 2, 1},  // stored a quarter turn clockwise
};

// The stored picture's rows, RGB.
inline std::vector<std::uint8_t> StoredOrientationPixels() {
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      rows.insert(rows.end(),
                  {static_cast<std::uint8_t>(x * 80), static_cast<std::uint8_t>(y * 80), 50});
    }
  }
  return rows;
}

inline void ExpectUpright(const formats::Image& img, const UprightCase& c) {
  ASSERT_EQ(img.width, c.width) << "orientation " << c.orientation;
  ASSERT_EQ(img.height, c.height) << "orientation " << c.orientation;
  const std::uint8_t* p = img.pixels.data();
  EXPECT_EQ(p[0], c.x0 * 80) << "orientation " << c.orientation;
  EXPECT_EQ(p[1], c.y0 * 80) << "orientation " << c.orientation;
  EXPECT_EQ(p[img.channels], c.x1 * 80) << "orientation " << c.orientation;
  EXPECT_EQ(p[img.channels + 1], c.y1 * 80) << "orientation " << c.orientation;
}
