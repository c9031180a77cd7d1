// Pictures of the four types whose libraries tell when the data ends early
// (JPEG, PNG, GIF, TIFF), written here whole and then cut short in the middle
// of their pixel data: each reader must hand back the top it could read, the
// rest grey, and say how much it read.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "generation/formats/image.h"

namespace cut_test {

using Bytes = std::vector<std::uint8_t>;

// The pictures' size and colour: a dark red with a little noise, far from the
// grey of the rows that are missing.
inline constexpr int kWidth = 64;
inline constexpr int kHeight = 256;
inline constexpr std::uint8_t kRed[3] = {200, 40, 40};
// The noise: 0 to 15 per sample, the same for every type.
inline std::uint8_t Noise(int x, int y, int c) {
  return static_cast<std::uint8_t>(((x * 7 + y * 13 + c * 5) * 2654435761u >> 13) & 15);
}

inline formats::Image Picture() {
  formats::Image img;
  img.Allocate(kWidth, kHeight, 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) img.At(x, y)[c] = kRed[c] + Noise(x, y, c);
    }
  }
  return img;
}

// Baseline, as cameras write them (the thumbnails Galvora writes are progressive).
inline Bytes Jpeg() {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &data, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  formats::Image img = Picture();
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = img.Row(static_cast<int>(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(data, data + size);
  std::free(data);
  return out;
}

inline Bytes Png() {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  formats::Image img = Picture();
  for (int y = 0; y < kHeight; ++y) png_write_row(png, img.Row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Sixteen shades of the red, indexed by the noise of the red sample.
inline Bytes Gif() {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* d, int n) {
        auto* o = static_cast<Bytes*>(g->UserData);
        o->insert(o->end(), d, d + n);
        return n;
      },
      &err);
  GifColorType shades[16];
  for (int i = 0; i < 16; ++i) {
    shades[i] = {static_cast<GifByteType>(kRed[0] + i), kRed[1], kRed[2]};
  }
  ColorMapObject* map = GifMakeMapObject(16, shades);
  EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
  std::vector<GifPixelType> line(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) line[x] = Noise(x, y, 0);
    EGifPutLine(gif, line.data(), kWidth);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// An uncompressed RGB TIFF of strips of 16 rows, its directory first (as
// cameras and scanners write them), so that a cut loses strips, not the
// directory.
inline Bytes Tiff() {
  constexpr int kRowsPerStrip = 16;
  constexpr int kStrips = kHeight / kRowsPerStrip;
  constexpr std::uint32_t kStripBytes = kWidth * 3 * kRowsPerStrip;
  constexpr int kEntries = 10;
  const std::uint32_t ifd = 8;
  const std::uint32_t bits = ifd + 2 + kEntries * 12 + 4;
  const std::uint32_t offsets = bits + 6;
  const std::uint32_t counts = offsets + 4 * kStrips;
  const std::uint32_t data = counts + 4 * kStrips;
  Bytes out;
  auto u16 = [&](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    u32(value);
  };
  out = {'I', 'I', 42, 0};
  u32(ifd);
  u16(kEntries);
  entry(256, 4, 1, kWidth);         // ImageWidth
  entry(257, 4, 1, kHeight);        // ImageLength
  entry(258, 3, 3, bits);           // BitsPerSample 8, 8, 8
  entry(259, 3, 1, 1);              // no compression
  entry(262, 3, 1, 2);              // RGB
  entry(273, 4, kStrips, offsets);  // StripOffsets
  entry(277, 3, 1, 3);              // SamplesPerPixel
  entry(278, 4, 1, kRowsPerStrip);  // RowsPerStrip
  entry(279, 4, kStrips, counts);   // StripByteCounts
  entry(284, 3, 1, 1);              // contiguous samples
  u32(0);
  u16(8);
  u16(8);
  u16(8);
  for (int i = 0; i < kStrips; ++i) u32(data + i * kStripBytes);
  for (int i = 0; i < kStrips; ++i) u32(kStripBytes);
  const formats::Image img = Picture();
  out.insert(out.end(), img.pixels.begin(), img.pixels.end());
  return out;
}

struct CutPicture {
  std::string name;  // "cut.jpg"
  Bytes bytes;       // cut short
};

// Each picture cut at 55 % of its bytes: well inside the pixel data, which
// makes up nearly all of each file.
inline std::vector<CutPicture> CutPictures() {
  std::vector<CutPicture> pictures{
      {"cut.jpg", Jpeg()}, {"cut.png", Png()}, {"cut.gif", Gif()}, {"cut.tif", Tiff()}};
  for (CutPicture& p : pictures) p.bytes.resize(p.bytes.size() * 55 / 100);
  return pictures;
}

}  // namespace cut_test
