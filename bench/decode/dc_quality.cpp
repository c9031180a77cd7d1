// How close progressive thumbnails read from their DC alone come to the real
// picture. For each progressive JPEG (with its baseline twin: the same
// picture, encoder, quality and subsampling) it compares three 100-pixel-wide
// thumbnails with the full-size decode reduced by area:
//   before: every scan decoded at 1/8, then reduced (the earlier reading);
//   after:  the program's reader (DC scans only at 1/8);
// and prints both PSNRs, their change, and the mean difference between the
// thumbnail and its baseline twin's. One case per input line:
//   LABEL<TAB>PROGRESSIVE.jpg<TAB>BASELINE.jpg
//   bench_dc_quality LIST
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "generation/formats/formats.h"
#include "generation/formats/resample.h"

namespace {

using formats::Image;
constexpr int kWidth = 100;

// libjpeg's whole decode at 1/`denom`, default settings, reduced by area.
bool WholeDecodeReduced(const std::vector<std::uint8_t>& file, unsigned denom, Image& thumb) {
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
  int tw = 0, th = 0;
  const bool ok = formats::ReducedSize(static_cast<int>(cinfo.image_width),
                                       static_cast<int>(cinfo.image_height), kWidth, true, tw, th);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  formats::ResampleArea(whole, thumb, tw, th);
  return ok && thumb.width == tw;
}

bool ProgramThumbnail(const std::vector<std::uint8_t>& file, Image& thumb) {
  formats::Source src;
  src.data = file;
  src.reduceToWidth = kWidth;
  Image got;
  if (!formats::ReadJpeg(src, got)) return false;
  if (got.width == kWidth) {
    thumb = std::move(got);
    return true;
  }
  int tw = 0, th = 0;
  formats::ReducedSize(got.fullWidth, got.fullHeight, kWidth, true, tw, th);
  formats::ResampleArea(got, thumb, tw, th);
  return thumb.width == tw;
}

double Psnr(const Image& a, const Image& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = a.pixels[i] - b.pixels[i];
    squares += d * d;
  }
  const double mse = squares / static_cast<double>(a.pixels.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

double MeanDifference(const Image& a, const Image& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / static_cast<double>(a.pixels.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
    return 2;
  }
  std::ifstream list(argv[1]);
  std::string line;
  int cases = 0;
  double changeSum = 0, worstChange = 1e9, twinSum = 0, worstTwin = 0;
  std::string worstCase, worstTwinCase;
  std::printf("%-44s %8s %8s %8s %6s\n", "case", "before", "after", "change", "twin");
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string label, progressive, baseline;
    if (!std::getline(fields, label, '\t') || !std::getline(fields, progressive, '\t') ||
        !std::getline(fields, baseline, '\t'))
      continue;
    std::vector<std::uint8_t> file, twinFile;
    Image real, before, after, twin;
    if (!formats::LoadFileBytes(progressive, file) || !formats::LoadFileBytes(baseline, twinFile) ||
        !WholeDecodeReduced(file, 1, real) || !WholeDecodeReduced(file, 8, before) ||
        !ProgramThumbnail(file, after) || !ProgramThumbnail(twinFile, twin) ||
        after.width != real.width || after.height != real.height || twin.height != real.height) {
      std::printf("%-44s cannot be read\n", label.c_str());
      continue;
    }
    const double b = Psnr(before, real), a = Psnr(after, real), t = MeanDifference(after, twin);
    std::printf("%-44s %8.2f %8.2f %+8.3f %6.2f\n", label.c_str(), b, a, a - b, t);
    ++cases;
    changeSum += a - b;
    twinSum += t;
    if (a - b < worstChange) {
      worstChange = a - b;
      worstCase = label;
    }
    if (t > worstTwin) {
      worstTwin = t;
      worstTwinCase = label;
    }
  }
  if (cases == 0) return 1;
  std::printf("%d cases: PSNR change %+.3f dB mean, %+.3f dB worst (%s)\n", cases,
              changeSum / cases, worstChange, worstCase.c_str());
  std::printf("difference from the baseline twin: %.2f levels mean, %.2f worst (%s)\n",
              twinSum / cases, worstTwin, worstTwinCase.c_str());
  return 0;
}
