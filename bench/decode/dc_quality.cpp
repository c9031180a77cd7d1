// How close progressive thumbnails read from their DC come to the real
// picture. For each progressive JPEG (with its baseline twin: the same
// picture, encoder, quality and subsampling) it compares 100-pixel-wide
// thumbnails with the full-size decode reduced by area:
//   before: every scan decoded at 1/8, then reduced (the earlier reading);
//   reader: the program's reader (at 1/8 without the AC scans it can skip);
//   box:    every block's DC alone (its mean), one pixel per luma block,
//           subsampled chroma held flat over the luma blocks it covers;
//   interp: the same, chroma interpolated between block centres;
// and prints the PSNR change of each from `before`, summed per subsampling,
// and the mean difference between the reader's thumbnail and its baseline
// twin's. One case per input line:
//   LABEL<TAB>PROGRESSIVE.jpg<TAB>BASELINE.jpg
//   bench_dc_quality LIST
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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

// The picture rebuilt from the DC coefficients alone, one pixel per luma
// block, then reduced by area. Chroma of subsampled files is either held
// flat over the luma blocks its block covers (box) or interpolated between
// block centres.
bool DcOnlyReduced(const std::vector<std::uint8_t>& file, bool interpolate, Image& thumb) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.num_components == 1 && cinfo.jpeg_color_space == JCS_GRAYSCALE;
  if (!grey && (cinfo.num_components != 3 || cinfo.jpeg_color_space != JCS_YCbCr)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  const int w = static_cast<int>((cinfo.image_width + 7) / 8);
  const int h = static_cast<int>((cinfo.image_height + 7) / 8);
  const int hmax = cinfo.max_h_samp_factor, vmax = cinfo.max_v_samp_factor;
  // Each component's block means, as a plane of its blocks.
  const int components = grey ? 1 : 3;
  std::vector<std::vector<float>> means(3);
  std::vector<int> bw(3), bh(3);
  for (int c = 0; c < components; ++c) {
    jpeg_component_info& comp = cinfo.comp_info[c];
    bw[c] = static_cast<int>(comp.width_in_blocks);
    bh[c] = static_cast<int>(comp.height_in_blocks);
    const float q = comp.quant_table->quantval[0];
    means[c].resize(static_cast<std::size_t>(bw[c]) * bh[c]);
    for (int y = 0; y < bh[c]; ++y) {
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], static_cast<JDIMENSION>(y), 1, FALSE);
      for (int x = 0; x < bw[c]; ++x) {
        means[c][static_cast<std::size_t>(y) * bw[c] + x] = row[0][x][0] * q / 8.0f + 128.0f;
      }
    }
  }
  auto sample = [&](int c, int x, int y) {
    const double sx = static_cast<double>(cinfo.comp_info[c].h_samp_factor) / hmax;
    const double sy = static_cast<double>(cinfo.comp_info[c].v_samp_factor) / vmax;
    auto at = [&](int bx, int by) {
      bx = std::clamp(bx, 0, bw[c] - 1);
      by = std::clamp(by, 0, bh[c] - 1);
      return means[c][static_cast<std::size_t>(by) * bw[c] + bx];
    };
    if (!interpolate || (sx == 1 && sy == 1)) {
      return at(static_cast<int>(x * sx), static_cast<int>(y * sy));
    }
    const double u = (x + 0.5) * sx - 0.5, v = (y + 0.5) * sy - 0.5;
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const double fx = u - x0, fy = v - y0;
    return static_cast<float>((1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                              fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1)));
  };
  Image whole;
  whole.Allocate(w, h, 3);
  auto clamp = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
  };
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = whole.Row(y);
    for (int x = 0; x < w; ++x) {
      const double yy = sample(0, x, y);
      const double cb = grey ? 0 : sample(1, x, y) - 128, cr = grey ? 0 : sample(2, x, y) - 128;
      out[3 * x] = clamp(yy + 1.402 * cr);
      out[3 * x + 1] = clamp(yy - 0.344136 * cb - 0.714136 * cr);
      out[3 * x + 2] = clamp(yy + 1.772 * cb);
    }
  }
  int tw = 0, th = 0;
  formats::ReducedSize(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                       kWidth, true, tw, th);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  formats::ResampleArea(whole, thumb, tw, th);
  return thumb.width == tw;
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

// Sums of one reading's PSNR changes, per subsampling and over all cases.
struct Tally {
  int cases = 0;
  double sum = 0, worst = 1e9;
  std::string worstCase;
  void Add(double change, const std::string& label) {
    ++cases;
    sum += change;
    if (change < worst) {
      worst = change;
      worstCase = label;
    }
  }
};

std::string Subsampling(const std::vector<std::uint8_t>& file) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  std::string s = std::to_string(cinfo.comp_info[0].h_samp_factor) + "x" +
                  std::to_string(cinfo.comp_info[0].v_samp_factor);
  jpeg_destroy_decompress(&cinfo);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
    return 2;
  }
  std::ifstream list(argv[1]);
  std::string line;
  const char* kReadings[] = {"reader", "DC, box chroma", "DC, interpolated chroma"};
  std::map<std::string, Tally> tallies[3];
  double twinSum = 0, worstTwin = 0;
  int cases = 0;
  std::string worstTwinCase;
  std::printf("%-44s %5s %7s %7s %7s %7s %6s\n", "case", "samp", "before", "reader", "box",
              "interp", "twin");
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string label, progressive, baseline;
    if (!std::getline(fields, label, '\t') || !std::getline(fields, progressive, '\t') ||
        !std::getline(fields, baseline, '\t'))
      continue;
    std::vector<std::uint8_t> file, twinFile;
    Image real, before, after, twin, box, interp;
    if (!formats::LoadFileBytes(progressive, file) || !formats::LoadFileBytes(baseline, twinFile) ||
        !WholeDecodeReduced(file, 1, real) || !WholeDecodeReduced(file, 8, before) ||
        !ProgramThumbnail(file, after) || !ProgramThumbnail(twinFile, twin) ||
        !DcOnlyReduced(file, false, box) || !DcOnlyReduced(file, true, interp) ||
        after.width != real.width || after.height != real.height || twin.height != real.height ||
        box.height != real.height || interp.height != real.height) {
      std::printf("%-44s cannot be read\n", label.c_str());
      continue;
    }
    const std::string samp = Subsampling(file);
    const double b = Psnr(before, real), t = MeanDifference(after, twin);
    const double got[3] = {Psnr(after, real), Psnr(box, real), Psnr(interp, real)};
    std::printf("%-44s %5s %7.2f %+7.3f %+7.3f %+7.3f %6.2f\n", label.c_str(), samp.c_str(), b,
                got[0] - b, got[1] - b, got[2] - b, t);
    for (int r = 0; r < 3; ++r) {
      tallies[r][samp].Add(got[r] - b, label);
      tallies[r]["all"].Add(got[r] - b, label);
    }
    ++cases;
    twinSum += t;
    if (t > worstTwin) {
      worstTwin = t;
      worstTwinCase = label;
    }
  }
  if (cases == 0) return 1;
  std::printf("\nPSNR change against every scan decoded at 1/8 (dB), by luma sampling:\n");
  for (int r = 0; r < 3; ++r) {
    for (const auto& [samp, tally] : tallies[r]) {
      std::printf("%-24s %-4s %4d cases: %+.3f mean, %+.3f worst (%s)\n", kReadings[r],
                  samp.c_str(), tally.cases, tally.sum / tally.cases, tally.worst,
                  tally.worstCase.c_str());
    }
  }
  std::printf("reader's difference from the baseline twin: %.2f levels mean, %.2f worst (%s)\n",
              twinSum / cases, worstTwin, worstTwinCase.c_str());
  return 0;
}
