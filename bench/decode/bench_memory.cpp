// The memory bench's two halves. "write DIR" writes a 100-megapixel JPEG,
// PNG and TIFF and the decompression bombs into DIR; "thumb FILE" makes one
// thumbnail 200 pixels wide of FILE the way the thumbnail run does (read,
// reduced while decoding where the reader can, reduce, encode) and prints
// its size. bench/memory.sh runs each "thumb" under /usr/bin/time.
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/resample.h"
#include "tests/formats/bombs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 12240, kHeight = 8170;  // 100 megapixels, 3:2
constexpr int kThumbWidth = 200;

// One row of a photo-like picture: gradients plus a little noise.
void MakeRow(int y, std::vector<std::uint8_t>& row) {
  // The seed depends only on the row, so each row is regenerated identically and independently of
  // the others; the writers never need the whole picture in memory.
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

bool WriteJpeg(const std::string& path) {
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
  jpeg_set_quality(&cinfo, 90, TRUE);  // baseline 4:2:0, as cameras write
  jpeg_start_compress(&cinfo, TRUE);
  // Only one row of 12240 × 3 = 36,720 bytes exists at a time, never the whole 100-megapixel
  // picture.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    MakeRow(static_cast<int>(cinfo.next_scanline), row);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The fclose result is returned so that a failure to flush buffered data is reported.
  return std::fclose(f) == 0;
}

bool WritePng(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  for (int y = 0; y < kHeight; ++y) {
    MakeRow(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool WriteTiff(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
  for (int y = 0; y < kHeight; ++y) {
    MakeRow(y, row);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  // Returns true whatever TIFFWriteScanline reported.
  return true;
}

int Write(const fs::path& dir) {
  fs::create_directories(dir);
  // && short-circuits, so a failed writer skips the remaining photos; the bombs below are written
  // either way.
  const bool ok = WriteJpeg((dir / "photo-100mp.jpg").string()) &&
                  WritePng((dir / "photo-100mp.png").string()) &&
                  WriteTiff((dir / "photo-100mp.tif").string());
  // Bomb writes are not checked; only the three photos decide the exit status.
  for (const bombs::Bomb& b : bombs::All()) {
    std::ofstream out(dir / (std::string("bomb-") + b.name + b.ext), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data.data()),
              static_cast<std::streamsize>(b.data.size()));
  }
  return ok ? 0 : 1;
}

int Thumb(const std::string& path) {
  static const formats::Format kJpeg{"JPEG", {}, formats::ReadJpeg, formats::Kind::Internal};
  static const formats::Format kGif{"GIF", {}, formats::ReadGif, formats::Kind::Internal};
  const std::string ext = formats::LowerExtension(path);
  // ".jpg" and ".gif" use the local ReadJpeg and ReadGif entries; every other extension is looked
  // up among the internal formats and then the external ones.
  const formats::Format* format = ext == ".jpg" ? &kJpeg
                                  : ext == ".gif"
                                      ? &kGif
                                      : formats::FindFormat(ext, formats::Kind::Internal);
  if (format == nullptr) format = formats::FindFormat(ext, formats::Kind::External);
  formats::Image img;
  // A file with no reader, or one the reader refuses, prints "refused" and still exits 0, so a
  // refusal is not a process failure.
  if (format == nullptr || !formats::ReadFlattenedFile(*format, path, kThumbWidth, true, img)) {
    std::printf("refused\n");
    return 0;
  }
  const int w = img.fullWidth > 0 ? img.fullWidth : img.width;
  const int h = img.fullHeight > 0 ? img.fullHeight : img.height;
  int tw = img.width, th = img.height;
  // Resamples only when ReducedSize succeeds and its size differs from what the reader already
  // returned.
  if (formats::ReducedSize(w, h, kThumbWidth, true, tw, th) &&
      (tw != img.width || th != img.height)) {
    formats::Image thumb;
    formats::ResampleArea(img, thumb, tw, th);
    img = std::move(thumb);
  }
  // The process id in the name keeps parallel runs apart; the file is removed right after writing,
  // so only the encoding step counts.
  const std::string out =
      (fs::temp_directory_path() / ("galvora-bench-thumb-" + std::to_string(getpid()) + ".jpg"))
          .string();
  const bool written = formats::WriteJpegFile(img, 85, out, nullptr);
  fs::remove(out);
  // Prints the real size next to the final thumbnail size.
  std::printf("%dx%d -> %dx%d%s\n", w, h, img.width, img.height, written ? "" : " (not written)");
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Anything other than exactly "write DIR" or "thumb FILE" prints usage and exits 2.
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "thumb") == 0) return Thumb(argv[2]);
  std::fprintf(stderr, "usage: bench_memory write DIR | thumb FILE\n");
  return 2;
}
