// Separable fixed-point resampling: a box filter with fractional edge
// coverage when reducing, linear interpolation when enlarging. Rows are
// taken one at a time, so readers can reduce while they decode.
#include "generation/formats/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace formats {
namespace {

// Weights are in units of 1/65536 and each destination pixel's sum to 65536.
constexpr int kWeightBits = 16;
// A weight of kOne is full coverage.
constexpr std::uint32_t kOne = 1u << kWeightBits;

}  // namespace

// Only reductions: `width` must be between 1 and w−1. With keepRatio the height is truncated, so
// 4000×3000 to width 400 gives 300. Without it the result is square. It fails when the height
// comes out 0 (a very wide image) or taller than the source.
bool ReducedSize(int w, int h, int width, bool keepRatio, int& outW, int& outH) {
  if (w <= 0 || h <= 0 || width <= 0 || width >= w) return false;
  long height = width;
  if (keepRatio) {
    const double r = static_cast<double>(w) / static_cast<double>(h);
    height = static_cast<long>(
        std::trunc(static_cast<long double>(width) / static_cast<long double>(r)));
  }
  if (height <= 0 || height > h) return false;
  outW = width;
  outH = static_cast<int>(height);
  return true;
}

// For each destination index this builds the first source index, the number of taps and an offset
// into one flat weight array. Each destination's weights sum to exactly kOne.
RowReducer::Taps RowReducer::MakeTaps(int srcLen, int dstLen) {
  Taps t;
  t.first.resize(dstLen);
  t.count.resize(dstLen);
  t.offset.resize(dstLen);
  // When reducing, the box spans add up to at most srcLen + dstLen taps in all. When enlarging,
  // each destination takes at most two taps.
  t.weights.reserve(dstLen < srcLen ? static_cast<std::size_t>(srcLen) + dstLen : 2u * dstLen);
  for (int x = 0; x < dstLen; ++x) {
    t.offset[x] = t.weights.size();
    if (dstLen < srcLen) {
      // Scaled by dstLen, source pixel i spans [i*dstLen, (i+1)*dstLen) and
      // destination pixel x spans [x*srcLen, (x+1)*srcLen): all integers.
      const std::int64_t lo = static_cast<std::int64_t>(x) * srcLen;
      const std::int64_t hi = lo + srcLen;
      const int i0 = static_cast<int>(lo / dstLen);
      const int i1 = static_cast<int>((hi - 1) / dstLen);
      std::int64_t covered = 0;
      std::uint32_t given = 0;
      for (int i = i0; i <= i1; ++i) {
        const std::int64_t a = std::max<std::int64_t>(lo, static_cast<std::int64_t>(i) * dstLen);
        const std::int64_t b =
            std::min<std::int64_t>(hi, static_cast<std::int64_t>(i + 1) * dstLen);
        covered += b - a;
        // Rounding the running total keeps the sum exact.
        const auto upto = static_cast<std::uint32_t>((covered * kOne + srcLen / 2) / srcLen);
        t.weights.push_back(upto - given);
        given = upto;
      }
      t.first[x] = i0;
      t.count[x] = i1 - i0 + 1;
    } else if (dstLen > srcLen) {
      // Centre of destination pixel x in source coordinates: num / den.
      const std::int64_t num = (2 * static_cast<std::int64_t>(x) + 1) * srcLen - dstLen;
      const std::int64_t den = 2 * static_cast<std::int64_t>(dstLen);
      int i0 = num <= 0 ? 0 : static_cast<int>(num / den);
      const std::int64_t frac = num <= 0 ? 0 : num % den;
      auto w1 = static_cast<std::uint32_t>((frac * kOne + den / 2) / den);
      // At the right edge the second tap would index past the source, so the last pixel is taken
      // whole. At x=3 in the example above, i0 would be 1, which is srcLen−1.
      if (i0 >= srcLen - 1) {
        i0 = srcLen - 1;
        w1 = 0;
      }
      t.first[x] = i0;
      // When the fraction rounds to 0, one full-weight tap is used instead of a zero-weight second
      // tap.
      if (w1 == 0) {
        t.count[x] = 1;
        t.weights.push_back(kOne);
      } else {
        t.count[x] = 2;
        t.weights.push_back(kOne - w1);
        t.weights.push_back(w1);
      }
    } else {
      t.first[x] = x;
      t.count[x] = 1;
      t.weights.push_back(kOne);
    }
  }
  return t;
}

// Resets every field before checking the arguments, so a failed Start leaves an empty reducer. It
// also allocates the output image.
bool RowReducer::Start(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int channels) {
  *this = RowReducer{};
  if (srcWidth <= 0 || srcHeight <= 0 || (channels != 3 && channels != 4) ||
      !DimensionsOk(srcWidth, 1) || !dst_.Allocate(dstWidth, dstHeight, channels)) {
    dst_ = Image{};
    return false;
  }
  srcW_ = srcWidth;
  srcH_ = srcHeight;
  channels_ = channels;
  tx_ = MakeTaps(srcWidth, dstWidth);
  ty_ = MakeTaps(srcHeight, dstHeight);
  // mid_ holds one source row after the horizontal pass, at the destination width.
  midStride_ = static_cast<std::size_t>(dstWidth) * channels;
  mid_.assign(midStride_, 0);
  // Destination rows open at once: those whose source run holds a given
  // source row. Runs move forward, so two cursors count them.
  int most = 1;
  // This is a sweep over source rows. hi counts destination rows whose run has started, and lo
  // skips rows whose run has ended. The largest gap is the number of accumulator rows that must
  // coexist. Because open rows are consecutive, y % slots_ never maps two of them to one slot.
  for (int s = 0, lo = 0, hi = 0; s < srcHeight; ++s) {
    while (hi < dstHeight && ty_.first[hi] <= s) ++hi;
    while (lo < hi && ty_.first[lo] + ty_.count[lo] - 1 < s) ++lo;
    most = std::max(most, hi - lo);
  }
  slots_ = most;
  acc_.assign(midStride_ * slots_, 0u);
  return true;
}

// The horizontal pass. Weights sum to 65536 and samples are at most 255, so each sum fits in 32
// bits. Shifting by 8 with rounding gives 8.8 fixed point: a flat 200 becomes 51200.
template <int C>
void RowReducer::Horizontal(const std::uint8_t* row) {
  // Into 8.8 fixed point: at most 255 << 8 fits 16 bits.
  std::uint16_t* out = mid_.data();
  for (int x = 0, dw = dst_.width; x < dw; ++x, out += C) {
    const std::uint8_t* p = row + static_cast<std::size_t>(tx_.first[x]) * C;
    const std::uint32_t* w = tx_.weights.data() + tx_.offset[x];
    std::uint32_t acc[C] = {};
    for (int k = 0, n = tx_.count[x]; k < n; ++k, p += C) {
      for (int c = 0; c < C; ++c) acc[c] += p[c] * w[k];
    }
    for (int c = 0; c < C; ++c) out[c] = static_cast<std::uint16_t>((acc[c] + 128) >> 8);
  }
}

// Rows must arrive top to bottom. Rows beyond the source height are ignored.
void RowReducer::Push(const std::uint8_t* row) {
  if (next_ >= srcH_) return;
  const int s = next_++;
  if (channels_ == 3) {
    Horizontal<3>(row);
  } else {
    Horizontal<4>(row);
  }
  // Vertical pass: 16-bit samples times 16-bit weights stay within 32 bits.
  const int dh = dst_.height;
  // Adds this row, scaled by its vertical weight, into every destination row whose run has started
  // at row s. Destination rows before nextOut_ were already emitted, so each row touched here
  // still covers s.
  for (int y = nextOut_; y < dh && ty_.first[y] <= s; ++y) {
    std::uint32_t* acc = acc_.data() + midStride_ * (y % slots_);
    const std::uint32_t wk = ty_.weights[ty_.offset[y] + (s - ty_.first[y])];
    for (std::size_t i = 0; i < midStride_; ++i) acc[i] += mid_[i] * wk;
  }
  // Emits, in order, each destination row whose run ends at row s, then zeroes its slot for reuse.
  while (nextOut_ < dh && ty_.first[nextOut_] + ty_.count[nextOut_] - 1 <= s) {
    std::uint32_t* acc = acc_.data() + midStride_ * (nextOut_ % slots_);
    std::uint8_t* out = dst_.Row(nextOut_);
    for (std::size_t i = 0; i < midStride_; ++i) {
      // The sum carries 8 + 16 fraction bits. Adding half of 2^24 rounds it, so 51200 × 65536
      // gives 200.
      out[i] = static_cast<std::uint8_t>((acc[i] + (1u << 23)) >> 24);
      acc[i] = 0;
    }
    ++nextOut_;
  }
}

bool RowReducer::Finish(Image& out) {
  // Fails until every destination row has been written. Success moves the image out and resets the
  // reducer.
  if (!Done() || nextOut_ != dst_.height) return false;
  out = std::move(dst_);
  *this = RowReducer{};
  return true;
}

// Resamples a whole image with RowReducer, one row at a time. Same-size input is copied unchanged.
// Unusable input or a failed Start leaves dst empty.
void ResampleArea(const Image& src, Image& dst, int width, int height) {
  const bool usable =
      src.width > 0 && src.height > 0 && (src.channels == 3 || src.channels == 4) &&
      src.pixels.size() == static_cast<std::size_t>(src.width) * src.height * src.channels;
  Image result;
  if (usable && width == src.width && height == src.height && DimensionsOk(width, height)) {
    result.Allocate(width, height, src.channels);
    result.pixels = src.pixels;
    result.iccProfile = src.iccProfile;
    dst = std::move(result);
    return;
  }
  RowReducer reducer;
  if (!usable || !reducer.Start(src.width, src.height, width, height, src.channels)) {
    dst = Image{};
    return;
  }
  for (int y = 0; y < src.height; ++y) reducer.Push(src.Row(y));
  reducer.Finish(result);
  result.iccProfile = src.iccProfile;  // the samples keep their colour space
  dst = std::move(result);
}

// Only reduces, on at most the source's size in each direction. Each source pixel's span, dstW
// wide in scaled units, fits in a cell srcW wide, so it touches at most two cells.
bool CellReducer::Start(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  *this = CellReducer{};
  if (dstWidth <= 0 || dstHeight <= 0 || dstWidth > srcWidth || dstHeight > srcHeight ||
      !DimensionsOk(dstWidth, dstHeight) || !DimensionsOk(srcWidth, 1) ||
      !DimensionsOk(1, srcHeight)) {
    return false;
  }
  srcW_ = srcWidth;
  srcH_ = srcHeight;
  dstW_ = dstWidth;
  dstH_ = dstHeight;
  cell_.resize(static_cast<std::size_t>(srcWidth));
  share_.resize(static_cast<std::size_t>(srcWidth));
  for (int i = 0; i < srcWidth; ++i) {
    // Source pixel i spans [i*dstW, (i+1)*dstW); cell c spans [c*srcW, (c+1)*srcW).
    const std::int64_t lo = static_cast<std::int64_t>(i) * dstWidth;
    // For example, srcW=5 and dstW=2, i=2: lo=4 and cell 0 ends at 5. Share 1 goes to cell 0 and
    // the remaining 1 to cell 1.
    const std::int64_t c = lo / srcWidth;
    const std::int64_t end = std::min<std::int64_t>((c + 1) * srcWidth, lo + dstWidth);
    cell_[i] = static_cast<std::int32_t>(c);
    share_[i] = static_cast<std::uint32_t>(end - lo);
  }
  const std::size_t cells = static_cast<std::size_t>(dstWidth) * dstHeight;
  row_.assign(static_cast<std::size_t>(dstWidth) * 3, 0);
  rowW_.assign(static_cast<std::size_t>(dstWidth), 0);
  sums_.assign(cells * 3, 0);
  weights_.assign(cells, 0);
  return true;
}

// Adds `count` RGB pixels of source row y at x0, x0+step and so on. Rows and strided pixels may
// come in any order and subsets.
void CellReducer::Add(int y, int x0, int step, int count, const std::uint8_t* rgb) {
  if (y < 0 || y >= srcH_ || step <= 0 || count <= 0 || x0 < 0 || x0 >= srcW_) return;
  // The count is clipped so the last x stays within the row. With srcW=10, x0=3 and step=4, at
  // most (10−3+3)/4 = 2 pixels, x=3 and 7, are taken.
  count = std::min<std::int64_t>(count, (static_cast<std::int64_t>(srcW_) - x0 + step - 1) / step);
  const int firstCell = cell_[x0];
  const int lastX = x0 + (count - 1) * step;
  // The cell range also takes in the next cell, because the last pixel may spill into it.
  const int lastCell = std::min(dstW_ - 1, cell_[lastX] + 1);
  // Across: each pixel into its cell and, for the rest of its width, the next.
  const std::uint32_t full = static_cast<std::uint32_t>(dstW_);
  for (int k = 0, x = x0; k < count; ++k, x += step, rgb += 3) {
    const int c = cell_[x];
    const std::uint32_t a = share_[x];
    std::uint64_t* s = row_.data() + static_cast<std::size_t>(c) * 3;
    s[0] += std::uint64_t{rgb[0]} * a;
    s[1] += std::uint64_t{rgb[1]} * a;
    s[2] += std::uint64_t{rgb[2]} * a;
    rowW_[c] += a;
    // A share below the full width means the pixel straddles a boundary. Such a pixel always has a
    // next cell within the row.
    if (a < full) {
      const std::uint32_t b = full - a;
      s[3] += std::uint64_t{rgb[0]} * b;
      s[4] += std::uint64_t{rgb[1]} * b;
      s[5] += std::uint64_t{rgb[2]} * b;
      rowW_[c + 1] += b;
    }
  }
  // Down: the row into its cell row and, for the rest of its height, the next.
  const std::int64_t lo = static_cast<std::int64_t>(y) * dstH_;
  const std::int64_t cy = lo / srcH_;
  const std::int64_t end = std::min<std::int64_t>((cy + 1) * srcH_, lo + dstH_);
  // The row's vertical shares split the same way: its part in cell row cy, and the rest in cy+1.
  const std::uint64_t shares[2] = {static_cast<std::uint64_t>(end - lo),
                                   static_cast<std::uint64_t>(dstH_ - (end - lo))};
  for (int r = 0; r < 2; ++r) {
    // A zero share, or a cell row past the bottom, takes nothing.
    if (shares[r] == 0 || cy + r >= dstH_) continue;
    const std::size_t base = static_cast<std::size_t>(cy + r) * dstW_;
    for (int c = firstCell; c <= lastCell; ++c) {
      weights_[base + c] += rowW_[c] * shares[r];
      for (int ch = 0; ch < 3; ++ch) sums_[(base + c) * 3 + ch] += row_[c * 3 + ch] * shares[r];
    }
  }
  // Only the cells this call touched are cleared, so each call's cost follows its span and not the
  // row width.
  std::fill(row_.begin() + firstCell * 3, row_.begin() + (lastCell + 1) * 3, 0);
  std::fill(rowW_.begin() + firstCell, rowW_.begin() + lastCell + 1, 0);
}

bool CellReducer::Finish(Image& out) {
  Image result;
  if (dstW_ <= 0 || !result.Allocate(dstW_, dstH_, 3)) return false;
  // Each cell becomes its weighted mean, rounded. A cell never reached by Add comes out white.
  for (std::size_t i = 0; i < weights_.size(); ++i) {
    const std::uint64_t w = weights_[i];
    for (int ch = 0; ch < 3; ++ch) {
      result.pixels[i * 3 + ch] =
          w == 0 ? 255 : static_cast<std::uint8_t>((sums_[i * 3 + ch] + w / 2) / w);
    }
  }
  out = std::move(result);
  *this = CellReducer{};
  return true;
}

// Blends each pixel over white with the rounded formula (c·a + 255·(255−a))/255. Opaque pixels
// keep their colour and fully transparent ones become 255. For example, c=0 with a=128 gives
// (32385+127)/255 = 127.
void CompositeOverWhite(const std::uint8_t* rgba, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = rgba[i * 4 + c] * a + 255 * (255 - a);
      out[i * 3 + c] = static_cast<std::uint8_t>((v + 127) / 255);
    }
  }
}

}  // namespace formats
