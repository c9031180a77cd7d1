// Times what the thumbnail run does per picture: read the file, decode it
// (reduced where the reader can) and scale it to 100 pixels wide. Writes its
// test pictures in each format and size to a temporary folder first.
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "generation/formats/formats.h"
#include "generation/formats/jpeg.h"
#include "generation/formats/resample.h"

namespace {

namespace fs = std::filesystem;
using formats::Image;
using Clock = std::chrono::steady_clock;

// Target thumbnail width: the readers are asked to reduce toward it, the scale step produces it,
// and the progressive comparison uses it too.
constexpr int kThumbWidth = 100;

// A photo-like picture: smooth gradients plus a little noise.
Image MakePicture(int w, int h) {
  Image img;
  img.Allocate(w, h, 3);
  // A fixed seed makes every call of the same size produce the same pixels; the top four bits of
  // the linear congruential state minus 8 give noise from -8 to 7.
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = img.Row(y);
    for (int x = 0; x < w; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      // Red rises with x, green with y, and blue repeats every 256 steps of x + y, spanning 64 to
      // 191 before noise.
      p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / w + noise, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / h + noise, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(((x + y) & 255) / 2 + 64 + noise, 0, 255));
    }
  }
  return img;
}

bool WritePng(const Image& img, const fs::path& path) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_compression_level(png, 1);  // the setup should not dominate the run
  // Eight bits per channel, RGB, not interlaced, matching the three bytes per pixel written row by
  // row.
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y) png_write_row(png, img.Row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool WriteTiff(const Image& img, const fs::path& path) {
  TIFF* t = TIFFOpen(path.string().c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // LZW strips of 16 rows each.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  for (int y = 0; y < img.height; ++y)
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(img.Row(y)), y, 0);
  TIFFClose(t);
  return true;
}

// Little-endian, low byte first; Put32 writes the low half and then the high half.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

bool WriteBmp(const Image& img, const fs::path& path) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 101 gives 303 bytes, rounded up to
  // 304.
  const std::size_t stride = (static_cast<std::size_t>(img.width) * 3 + 3) & ~std::size_t{3};
  std::vector<std::uint8_t> b = {'B', 'M'};
  // File size: the 14-byte file header plus the 40-byte info header (54), plus the padded pixel
  // rows.
  Put32(b, static_cast<std::uint32_t>(54 + stride * img.height));
  Put32(b, 0);
  // Pixel data starts right after the 54 header bytes; the next field is the info header's own
  // size, 40.
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(img.width));
  // A positive height means the rows are stored bottom-up, which is why the loop below starts at
  // the last row.
  Put32(b, static_cast<std::uint32_t>(img.height));
  // One plane, 24 bits per pixel; the six zero fields that follow mean no compression, no image
  // size, no resolution and no palette counts.
  Put16(b, 1);
  Put16(b, 24);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  std::vector<std::uint8_t> row(stride, 0);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  for (int y = img.height - 1; y >= 0; --y) {
    const std::uint8_t* p = img.Row(y);
    for (int x = 0; x < img.width; ++x) {
      // BMP pixels are blue, green, red, so the first and third bytes swap; the padding bytes stay
      // zero from the row's initial fill.
      row[x * 3] = p[x * 3 + 2];
      row[x * 3 + 1] = p[x * 3 + 1];
      row[x * 3 + 2] = p[x * 3];
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(stride));
  }
  // The stream state reports an open failure as well as any failed write.
  return static_cast<bool>(out);
}

bool WriteGif(const Image& img, const fs::path& path) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(path.string().c_str(), false, &err);
  if (gif == nullptr) return false;
  // A 6-7-6 colour cube is good enough for timing.
  GifColorType colours[256] = {};
  // Red takes i / 42 (0 to 5), green (i / 6) % 7 (0 to 6), blue i % 6 (0 to 5): 6 × 7 × 6 = 252
  // entries, leaving the last four black.
  for (int i = 0; i < 252; ++i) {
    colours[i].Red = static_cast<GifByteType>((i / 42) * 51);
    colours[i].Green = static_cast<GifByteType>(((i / 6) % 7) * 42);
    colours[i].Blue = static_cast<GifByteType>((i % 6) * 51);
  }
  ColorMapObject* map = GifMakeMapObject(256, colours);
  // Colour resolution 8 and background index 0; the image descriptor below has no local map, so
  // the global map applies.
  EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr);
  std::vector<GifPixelType> line(img.width);
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* p = img.Row(y);
    for (int x = 0; x < img.width; ++x, p += 3) {
      // Quantises each channel to the cube's levels, since 255 / 43 = 5 and 255 / 37 = 6; white
      // (255, 255, 255) maps to 5·42 + 6·6 + 5 = 251, the last cube entry.
      line[x] = static_cast<GifPixelType>((p[0] / 43) * 42 + (p[1] / 37) * 6 + p[2] / 43);
    }
    EGifPutLine(gif, line.data(), img.width);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return true;
}

// One tested format: its display name, file extension, the writer that makes the test file and the
// program's reader under test.
struct Format {
  const char* name;
  const char* ext;
  bool (*write)(const Image&, const fs::path&);
  formats::ReadFn read;
};

bool WriteJpeg(const Image& img, const fs::path& path) {
  return formats::WriteJpegFile(img, 90, path.string(), nullptr);
}

// One pass of the thumbnail run's work on one file; false on any failure.
bool Thumbnail(const Format& f, const fs::path& path, double& decodeMs, double& scaleMs) {
  // The clock starts before the file is loaded, so the decode figure includes reading the bytes
  // from disk.
  const auto t0 = Clock::now();
  std::vector<std::uint8_t> bytes;
  if (!formats::LoadFileBytes(path.string(), bytes)) return false;
  formats::Source src;
  const std::string name = path.string();
  src.path = name;
  src.data = bytes;
  // The reader may decode at a reduced size, so `img` can come back wider than 100; fullWidth and
  // fullHeight then hold the picture's real size.
  src.reduceToWidth = kThumbWidth;
  src.keepRatio = true;
  Image img;
  if (!f.read(src, img)) return false;
  const auto t1 = Clock::now();
  // The aspect ratio is taken from the real size when the reader reports one, not from the reduced
  // decode, whose dimensions may be rounded.
  const int w = img.fullWidth > 0 ? img.fullWidth : img.width;
  const int h = img.fullHeight > 0 ? img.fullHeight : img.height;
  const double r = static_cast<double>(w) / h;
  // The height is truncated: 3000x2000 gives a ratio of 1.5 and a height of 66; 640x480 gives 75.
  const int th =
      static_cast<int>(static_cast<long double>(kThumbWidth) / static_cast<long double>(r));
  Image thumb;
  formats::ResampleArea(img, thumb, kThumbWidth, th);
  const auto t2 = Clock::now();
  decodeMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
  scaleMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
  // A pass counts as successful only if the scale step produced exactly kThumbWidth columns.
  return thumb.width == kThumbWidth;
}

// A progressive JPEG written with libjpeg: `fullDc` puts the whole DC in the
// first scan (as several encoders do), otherwise libjpeg's own script leaves
// its lowest bit to a later scan. No chroma subsampling when `full444`.
std::vector<std::uint8_t> ProgressiveJpeg(const Image& img, bool fullDc, bool full444) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = static_cast<JDIMENSION>(img.width);
  cinfo.image_height = static_cast<JDIMENSION>(img.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  // Setting the luma factors to 1 removes chroma subsampling (4:4:4); otherwise the defaults from
  // jpeg_set_defaults stay in place.
  if (full444) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  std::vector<jpeg_scan_info> scans;
  if (fullDc) {
    // Adds one scan of `n` consecutive components from `c0` over coefficients `ss` to `se`; the
    // zero-initialised Ah and Al mean each scan codes its coefficients at full precision.
    auto scan = [&](int n, int c0, int ss, int se) {
      jpeg_scan_info s{};
      s.comps_in_scan = n;
      for (int i = 0; i < n; ++i) s.component_index[i] = c0 + i;
      s.Ss = ss;
      s.Se = se;
      scans.push_back(s);
    };
    // One interleaved DC scan of all three components, then per component the AC coefficients 1 to
    // 5, then 6 to 63.
    scan(3, 0, 0, 0);
    for (int c = 0; c < 3; ++c) scan(1, c, 1, 5);
    for (int c = 0; c < 3; ++c) scan(1, c, 6, 63);
    // cinfo keeps a pointer into `scans`, which stays alive until compression has finished.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
  } else {
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(img.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied out of libjpeg's memory destination before that buffer is freed.
  std::vector<std::uint8_t> out(buf, buf + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buf);
  return out;
}

// The previous thumbnail path for a JPEG at 1/8: every scan decoded, then the
// decoded picture reduced. Milliseconds.
// This thread's CPU time in milliseconds: on a busy machine it measures the
// work where wall time measures the neighbours.
double CpuMs() {
  timespec t{};
  // Reads the calling thread's CPU clock, so only that thread's time counts.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Decodes every scan with libjpeg at scale 1/8, then reduces the result by area to the thumbnail
// size; returns CPU milliseconds.
double WholeDecodeAtOneEighth(const std::vector<std::uint8_t>& file) {
  const double t0 = CpuMs();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.scale_denom = 8;
  jpeg_start_decompress(&cinfo);
  Image whole;
  whole.Allocate(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = whole.Row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  Image thumb;
  int tw = 0, th = 0;
  // The full size is taken as eight times the 1/8 output, e.g. 375x250 back to 3000x2000, which
  // can overshoot when the real size is not a multiple of 8.
  formats::ReducedSize(whole.width * 8, whole.height * 8, kThumbWidth, true, tw, th);
  formats::ResampleArea(whole, thumb, tw, th);
  return CpuMs() - t0;
}

// Times only the program's JPEG reader at kThumbWidth, without the area resample that
// WholeDecodeAtOneEighth includes; the decoded picture is discarded.
double ReducedRead(const std::vector<std::uint8_t>& file) {
  const double t0 = CpuMs();
  formats::Source src;
  src.data = file;
  src.reduceToWidth = kThumbWidth;
  Image img;
  formats::ReadJpeg(src, img);
  return CpuMs() - t0;
}

// Progressive JPEGs reduced by 8: the whole decode against the reader, which
// skips the AC scans the thumbnail does not need (CPU time).
void ProgressiveGain(const Image& picture) {
  std::printf("\nprogressive JPEG at 1/8, %dx%d: all scans then reduce, against the reader\n",
              picture.width, picture.height);
  std::printf("%-26s %12s %12s %8s\n", "file", "all scans ms", "reader ms", "gain");
  std::printf("(CPU milliseconds, best of 3)\n");
  struct Variant {
    const char* name;
    bool fullDc, full444;
  };
  // The four variants cross whole-DC-first against libjpeg's progression script with 4:4:4 against
  // 4:2:0.
  for (const Variant& v :
       {Variant{"4:4:4, whole DC first", true, true}, Variant{"4:4:4, libjpeg script", false, true},
        Variant{"4:2:0, whole DC first", true, false},
        Variant{"4:2:0, libjpeg script", false, false}}) {
    const auto file = ProgressiveJpeg(picture, v.fullDc, v.full444);
    double whole = 1e300, reader = 1e300;
    // The two readings alternate within each round, and each keeps its lowest time.
    for (int i = 0; i < 3; ++i) {
      whole = std::min(whole, WholeDecodeAtOneEighth(file));
      reader = std::min(reader, ReducedRead(file));
    }
    // The gain is the whole-decode time over the reader's, so above 1 means the reader is faster.
    std::printf("%-26s %12.1f %12.1f %7.2fx\n", v.name, whole, reader, whole / reader);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // "--quick" is recognised only as the first argument; it drops the 6000x4000 size and halves the
  // progressive picture's sides.
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const Format formatsList[] = {
      {"JPEG", ".jpg", WriteJpeg, formats::ReadJpeg}, {"PNG", ".png", WritePng, formats::ReadPng},
      {"TIFF", ".tif", WriteTiff, formats::ReadTiff}, {"BMP", ".bmp", WriteBmp, formats::ReadBmp},
      {"GIF", ".gif", WriteGif, formats::ReadGif},
  };
  struct Size {
    int w, h;
  };
  std::vector<Size> sizes = {{640, 480}, {3000, 2000}};
  if (!quick) sizes.push_back({6000, 4000});

  // The clock count in the folder name keeps concurrent runs apart.
  const fs::path dir = fs::temp_directory_path() /
                       ("galvora-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  std::printf("%-6s %11s %10s %12s %12s %10s\n", "format", "size", "file KB", "decode ms",
              "reduce ms", "total ms");
  int failures = 0;
  for (const Size& s : sizes) {
    const Image picture = MakePicture(s.w, s.h);
    for (const Format& f : formatsList) {
      // Every format reuses one file name per size, and each file is removed once it has been
      // measured.
      const fs::path path = dir / (std::string("picture") + f.ext);
      if (!f.write(picture, path)) {
        std::printf("%-6s cannot write the test picture\n", f.name);
        ++failures;
        continue;
      }
      // Best of a few runs: the figure of interest is the work, not the noise.
      const int runs = s.w * s.h > 10'000'000 ? 2 : 5;
      double bestDecode = 1e300, bestScale = 1e300;
      bool ok = true;
      // The loop stops at the first failed pass, and that format and size are reported as failed.
      for (int i = 0; i < runs && ok; ++i) {
        double d = 0, r = 0;
        ok = Thumbnail(f, path, d, r);
        // The best pass is chosen by the sum of its decode and scale times, so both printed
        // figures come from the same pass.
        if (d + r < bestDecode + bestScale) {
          bestDecode = d;
          bestScale = r;
        }
      }
      const char* size = nullptr;
      char sizeText[32];
      std::snprintf(sizeText, sizeof sizeText, "%dx%d", s.w, s.h);
      size = sizeText;
      if (!ok) {
        std::printf("%-6s %11s failed to decode\n", f.name, size);
        ++failures;
      } else {
        // File size in KiB, truncated.
        std::printf("%-6s %11s %10ju %12.1f %12.1f %10.1f\n", f.name, size,
                    static_cast<std::uintmax_t>(fs::file_size(path) / 1024), bestDecode, bestScale,
                    bestDecode + bestScale);
      }
      fs::remove(path);
    }
  }
  fs::remove_all(dir);
  ProgressiveGain(MakePicture(quick ? 3000 : 6000, quick ? 2000 : 4000));
  // Only failed test writes or decodes set exit status 1; the progressive comparison never does.
  return failures == 0 ? 0 : 1;
}
