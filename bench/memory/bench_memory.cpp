// Writes the pictures bench/memory.sh makes thumbnails of with the command
// line: one 100-megapixel picture (13333 × 7500) of each kind a camera or a
// panorama tool writes (JPEG baseline and progressive, PNG plain and
// interlaced, TIFF in strips and in tiles, WebP, AVIF, HEIC), a 48-megapixel
// phone photograph stored as a grid of 512 × 512 HEIC tiles, and the
// decompression bombs: files whose boxes or headers claim far more than
// their data holds.
//   bench_memory DIR
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "tests/formats/bombs.h"
#include "tests/formats/heif_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 13333, kHeight = 7500;  // 100 megapixels, 16:9

// One row of a photo-like picture: gradients plus a little noise.
void MakeRow(int y, std::vector<std::uint8_t>& row) {
  std::uint32_t seed = 12345u + static_cast<std::uint32_t>(y) * 2654435761u;
  for (int x = 0; x < kWidth; ++x) {
    seed = seed * 1664525u + 1013904223u;
    const int noise = static_cast<int>(seed >> 28) - 8;
    row[x * 3] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
    row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
    row[x * 3 + 2] =
        static_cast<std::uint8_t>(std::clamp(((x + y) & 255) / 2 + 64 + noise, 0, 255));
  }
}

bool WriteJpeg(const std::string& path, bool progressive) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);  // 4:2:0, as cameras write
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    MakeRow(static_cast<int>(cinfo.next_scanline), row);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

bool WritePng(const std::string& path, bool interlaced) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Interlaced, libpng takes every row once per pass and keeps what it needs.
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < kHeight; ++y) {
      MakeRow(y, row);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool WriteTiff(const std::string& path, bool tiled) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  if (!tiled) {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    for (int y = 0; y < kHeight; ++y) {
      MakeRow(y, row);
      TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
    }
  } else {
    constexpr int kTile = 256;
    TIFFSetField(t, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, kTile);
    std::vector<std::uint8_t> band(row.size() * kTile);
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(kTile) * kTile * 3);
    for (int ty = 0; ty < kHeight; ty += kTile) {
      for (int y = 0; y < kTile; ++y) {
        MakeRow(std::min(ty + y, kHeight - 1), row);
        std::copy(row.begin(), row.end(),
                  band.begin() + static_cast<std::ptrdiff_t>(row.size()) * y);
      }
      for (int tx = 0; tx < kWidth; tx += kTile) {
        for (int y = 0; y < kTile; ++y) {
          for (int x = 0; x < kTile; ++x) {
            const int sx = std::min(tx + x, kWidth - 1);
            std::copy_n(band.begin() + (static_cast<std::ptrdiff_t>(y) * kWidth + sx) * 3, 3,
                        tile.begin() + (static_cast<std::ptrdiff_t>(y) * kTile + x) * 3);
          }
        }
        TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(tx),
                      static_cast<std::uint32_t>(ty), 0, 0);
      }
    }
  }
  TIFFClose(t);
  return true;
}

int WebpWrite(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* out = static_cast<Bytes*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

// A lossy WebP of the whole picture, at the encoder's fastest method.
Bytes EncodeWebp() {
  Bytes out;
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return out;
  config.quality = 80;
  config.method = 0;
  picture.width = kWidth;
  picture.height = kHeight;
  {
    Bytes rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
      MakeRow(y, row);
      std::copy(row.begin(), row.end(), rgb.begin() + static_cast<std::ptrdiff_t>(row.size()) * y);
    }
    if (!WebPPictureImportRGB(&picture, rgb.data(), kWidth * 3)) return out;
  }
  picture.writer = WebpWrite;
  picture.custom_ptr = &out;
  if (!WebPEncode(&config, &picture)) out.clear();
  WebPPictureFree(&picture);
  return out;
}

// The whole picture as HEIC or AVIF: one coded image.
Bytes EncodeHeif(bool av1) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  int current = -1;
  return heif_files::Encode(kWidth, kHeight, av1, [&](int x, int y, std::uint8_t* p) {
    if (y != current) {
      MakeRow(y, row);
      current = y;
    }
    std::copy_n(row.begin() + x * 3, 3, p);
  });
}

// A phone's 48-megapixel photograph: 8064 × 6048 in 16 × 12 HEIC tiles of
// 512 × 512, the last row and column cut by the grid's size.
Bytes PhoneGrid() {
  constexpr int kPhoneW = 8064, kPhoneH = 6048, kTile = 512;
  heif_files::Grid g;
  g.columns = (kPhoneW + kTile - 1) / kTile;
  g.rows = (kPhoneH + kTile - 1) / kTile;
  g.width = kPhoneW;
  g.height = kPhoneH;
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.columns; ++c) {
      const Bytes file =
          heif_files::Encode(kTile, kTile, false, [&](int x, int y, std::uint8_t* p) {
            const int px = c * kTile + x, py = r * kTile + y;
            p[0] = static_cast<std::uint8_t>(px * 255 / kPhoneW);
            p[1] = static_cast<std::uint8_t>(py * 255 / kPhoneH);
            p[2] = static_cast<std::uint8_t>(((px ^ py) & 63) + 96);
          });
      g.tiles.push_back(heif_files::TileOf(file, kTile, kTile));
      g.cells.push_back(static_cast<int>(g.cells.size()));
    }
  }
  return heif_files::WriteGrid(g);
}

Bytes Flat(int w, int h, bool av1) {
  return heif_files::Encode(w, h, av1, [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = 128; });
}

bool Save(const fs::path& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return !b.empty() && out.good();
}

int Write(const fs::path& dir) {
  fs::create_directories(dir);
  bool ok = WriteJpeg((dir / "photo-100mp.jpg").string(), false) &&
            WriteJpeg((dir / "photo-100mp-progressive.jpg").string(), true) &&
            WritePng((dir / "photo-100mp.png").string(), false) &&
            WritePng((dir / "photo-100mp-interlaced.png").string(), true) &&
            WriteTiff((dir / "photo-100mp-strips.tif").string(), false) &&
            WriteTiff((dir / "photo-100mp-tiles.tif").string(), true) &&
            Save(dir / "photo-100mp.webp", EncodeWebp()) &&
            Save(dir / "photo-100mp.avif", EncodeHeif(true)) &&
            Save(dir / "photo-100mp.heic", EncodeHeif(false)) &&
            Save(dir / "phone-48mp-grid.heic", PhoneGrid());
  for (const bombs::Bomb& b : bombs::All()) {
    ok = Save(dir / (std::string("bomb-") + b.name + b.ext), b.data) && ok;
  }
  // Too slow to make in a test: a real flat 8000 × 8000 AVIF in a few
  // hundred bytes, and a HEIC whose coded picture is far larger than its
  // boxes say.
  ok = Save(dir / "bomb-avif-8000-flat.avif", Flat(8000, 8000, true)) && ok;
  Bytes hides = Flat(8192, 8192, false);
  heif_files::DeclareSize(hides, 64, 64);
  ok = Save(dir / "bomb-heic-hides-8192.heic", hides) && ok;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return Write(argv[1]);
  std::fprintf(stderr, "usage: bench_memory DIR\n");
  return 2;
}
